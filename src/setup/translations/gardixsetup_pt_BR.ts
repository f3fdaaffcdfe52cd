<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>MessageDlg</name>
    <message><source>&amp;Yes</source><translation>&amp;Sim</translation></message>
    <message><source>&amp;No</source><translation>&amp;Não</translation></message>
    <message><source>OK</source><translation>OK</translation></message>
    <message><source>Cancel</source><translation>Cancelar</translation></message>
    <message><source>&amp;Abort</source><translation>&amp;Abortar</translation></message>
    <message><source>&amp;Retry</source><translation>&amp;Repetir</translation></message>
    <message><source>&amp;Ignore</source><translation>&amp;Ignorar</translation></message>
    <message><source>&amp;All</source><translation>&amp;Todos</translation></message>
    <message><source>Warning</source><translation>Aviso</translation></message>
    <message><source>Error</source><translation>Erro</translation></message>
    <message><source>Information</source><translation>Informação</translation></message>
    <message><source>Confirm</source><translation>Confirmação</translation></message>
</context>
<context>
    <name>SelectDirectory</name>
    <message><source>Select Directory</source><translation>Selecionar Diretório</translation></message>
    <message><source>&amp;Directory name:</source><translation>Nome do &amp;diretório:</translation></message>
    <message><source>The directory %s does not exist.</source><translation>O diretório %s não existe.</translation></message>
    <message><source>The directory %s does not exist. Create it?</source><translation>O diretório %s não existe. Criá-lo?</translation></message>
    <message><source>Could not create the directory %s.</source><translation>Não foi possível criar o diretório %s.</translation></message>
</context>
</TS>
