<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>PlatformTest</name>
    <message>
        <source>User Name</source>
        <comment>1</comment>
        <translation>Nome de Usuário</translation>
    </message>
    <message>
        <source>User Name</source>
        <comment>2</comment>
        <translation>Usuário</translation>
    </message>
    <message>
        <source>Could not open %s</source>
        <comment>4</comment>
        <translation>Não foi possível abrir %s</translation>
    </message>
</context>
</TS>
