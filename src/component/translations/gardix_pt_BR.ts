<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>GardixRes</name>
    <message>
        <source>Missing property TableName in %s</source>
        <comment>32000</comment>
        <translation>Falta a propriedade TableName em %s</translation>
    </message>
    <message>
        <source>Missing property Tabledir in %s</source>
        <comment>32001</comment>
        <translation>Falta a propriedade Tabledir em %s</translation>
    </message>
    <message>
        <source>Could not open table %s in %s</source>
        <comment>32002</comment>
        <translation>Não foi possível abrir a tabela %s em %s</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <comment>32003</comment>
        <translation>Senha inválida</translation>
    </message>
    <message>
        <source>Invalid user name</source>
        <comment>32004</comment>
        <translation>Nome de usuário inválido</translation>
    </message>
    <message>
        <source>Password changed</source>
        <comment>32005</comment>
        <translation>Senha alterada</translation>
    </message>
    <message>
        <source>It was not possible to change password</source>
        <comment>32006</comment>
        <translation>Não foi possível alterar a senha</translation>
    </message>
    <message>
        <source>Password for conference differs of the first</source>
        <comment>32007</comment>
        <translation>A senha de conferência difere da primeira</translation>
    </message>
    <message>
        <source>New user has been created</source>
        <comment>32008</comment>
        <translation>O novo usuário foi criado</translation>
    </message>
    <message>
        <source>User already exists</source>
        <comment>32009</comment>
        <translation>O usuário já existe</translation>
    </message>
    <message>
        <source>Imposible to add new user</source>
        <comment>32010</comment>
        <translation>Impossível adicionar o novo usuário</translation>
    </message>
    <message>
        <source>You want really eliminate user %s ?</source>
        <comment>32011</comment>
        <translation>Deseja realmente eliminar o usuário %s ?</translation>
    </message>
    <message>
        <source>User was eliminated</source>
        <comment>32012</comment>
        <translation>O usuário foi eliminado</translation>
    </message>
    <message>
        <source>Confirm</source>
        <comment>32013</comment>
        <translation>Confirmar</translation>
    </message>
    <message>
        <source>Change Password</source>
        <comment>32014</comment>
        <translation>Mudar Senha</translation>
    </message>
    <message>
        <source>You want to cancel the change of password ?</source>
        <comment>32015</comment>
        <translation>Deseja cancelar a mudança de senha ?</translation>
    </message>
    <message>
        <source>New User</source>
        <comment>32016</comment>
        <translation>Novo Usuário</translation>
    </message>
    <message>
        <source>Enter the new &amp;user name</source>
        <comment>32017</comment>
        <translation>Digite o nome do novo &amp;usuário:</translation>
    </message>
    <message>
        <source>Enter the &amp;password</source>
        <comment>32018</comment>
        <translation>Digite a &amp;senha:</translation>
    </message>
    <message>
        <source>Enter the &amp;password again</source>
        <comment>32019</comment>
        <translation>Digite a senha &amp;novamente:</translation>
    </message>
    <message>
        <source>Enter the &amp;real name of the new user</source>
        <comment>32020</comment>
        <translation>Digite o nome real do novo &amp;usuário:</translation>
    </message>
    <message>
        <source>Ok</source>
        <comment>32021</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>32022</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Users Administration</source>
        <comment>32023</comment>
        <translation>Administração dos Usuários do Sistema</translation>
    </message>
    <message>
        <source>&amp;Index</source>
        <comment>32024</comment>
        <translation>&amp;Indexar:</translation>
    </message>
    <message>
        <source>User Name</source>
        <comment>32025</comment>
        <translation>Nome de Usuário</translation>
    </message>
    <message>
        <source>Real Name</source>
        <comment>32026</comment>
        <translation>Nome Real</translation>
    </message>
    <message>
        <source>Password (Encrypted)</source>
        <comment>32027</comment>
        <translation>Senha (Codificada)</translation>
    </message>
    <message>
        <source>Code</source>
        <comment>32028</comment>
        <translation>Id</translation>
    </message>
    <message>
        <source>Access Level</source>
        <comment>32029</comment>
        <translation>Nível de Acesso</translation>
    </message>
    <message>
        <source>Users' Data</source>
        <comment>32030</comment>
        <translation>Dados de Usuário</translation>
    </message>
    <message>
        <source>Users' List</source>
        <comment>32031</comment>
        <translation>Lista de Usuários</translation>
    </message>
    <message>
        <source>User Name</source>
        <comment>32032</comment>
        <translation>Nome de Usuario</translation>
    </message>
    <message>
        <source>Real Name</source>
        <comment>32033</comment>
        <translation>Nome Real</translation>
    </message>
    <message>
        <source>Password (Encrypted)</source>
        <comment>32034</comment>
        <translation>Senha (Codificada)</translation>
    </message>
    <message>
        <source>New Password (Decrypted)</source>
        <comment>32035</comment>
        <translation>Nova Senha (Descodificada)</translation>
    </message>
    <message>
        <source>Code</source>
        <comment>32036</comment>
        <translation>Id</translation>
    </message>
    <message>
        <source>Access Level</source>
        <comment>32037</comment>
        <translation>Nível de Acesso</translation>
    </message>
    <message>
        <source>Change Password</source>
        <comment>32038</comment>
        <translation>&amp;Mudar Senha</translation>
    </message>
    <message>
        <source>New User</source>
        <comment>32039</comment>
        <translation>Novo Usuário</translation>
    </message>
    <message>
        <source>Change Data</source>
        <comment>32040</comment>
        <translation>Mudar Dados</translation>
    </message>
    <message>
        <source>Change Access</source>
        <comment>32041</comment>
        <translation>Mudar Acesso</translation>
    </message>
    <message>
        <source>Delete User</source>
        <comment>32042</comment>
        <translation>Eliminar Usuário</translation>
    </message>
    <message>
        <source>Access Levels</source>
        <comment>32043</comment>
        <translation>Níveis de Acesso</translation>
    </message>
    <message>
        <source>Exit</source>
        <comment>32044</comment>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Access to the system</source>
        <comment>32045</comment>
        <translation>Acesso ao Sistema</translation>
    </message>
    <message>
        <source>Enter your user &amp;name:</source>
        <comment>32046</comment>
        <translation>Digite seu nome de &amp;usuário:</translation>
    </message>
    <message>
        <source>Enter your &amp;password</source>
        <comment>32047</comment>
        <translation>Digite sua &amp;senha:</translation>
    </message>
    <message>
        <source>Ok</source>
        <comment>32048</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>32049</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Changing Password</source>
        <comment>32050</comment>
        <translation>Mudança de Senha</translation>
    </message>
    <message>
        <source>Enter your old &amp;password:</source>
        <comment>32051</comment>
        <translation>Digite a senha &amp;antiga:</translation>
    </message>
    <message>
        <source>Enter your &amp;new password</source>
        <comment>32052</comment>
        <translation>Digite a &amp;nova senha:</translation>
    </message>
    <message>
        <source>Enter your new password &amp;again</source>
        <comment>32053</comment>
        <translation>&amp;Redigite a nova senha:</translation>
    </message>
    <message>
        <source>Ok</source>
        <comment>32054</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>32055</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>by User Name</source>
        <comment>32056</comment>
        <translation>por Nome de Usuário</translation>
    </message>
    <message>
        <source>by Real Name</source>
        <comment>32057</comment>
        <translation>por Nome Real</translation>
    </message>
    <message>
        <source>by Access Level</source>
        <comment>32058</comment>
        <translation>por Nível de Acesso</translation>
    </message>
    <message>
        <source>Level</source>
        <comment>32059</comment>
        <translation>Nível</translation>
    </message>
    <message>
        <source>No Access</source>
        <comment>32060</comment>
        <translation>Sem Acesso</translation>
    </message>
    <message>
        <source>You want to discard the changes of this user ?</source>
        <comment>32061</comment>
        <translation>Deseja descartar as mudanças deste usuário ?</translation>
    </message>
    <message>
        <source>The field &quot;%s&quot; holds a control character (a tab, a line break or the like).</source>
        <comment>32062</comment>
        <translation>O campo &quot;%s&quot; contém um caractere de controle (tabulação, quebra de linha ou semelhante).</translation>
    </message>
    <message>
        <source>Too many failed logins for this user. Try again after %s.</source>
        <comment>32070</comment>
        <translation>Tentativas de acesso falhadas demais para este usuário. Tente de novo depois de %s.</translation>
    </message>
    <message>
        <source>This account is locked after too many failed logins. An administrator can unlock it.</source>
        <comment>32071</comment>
        <translation>Esta conta está bloqueada após tentativas de acesso falhadas demais. Um administrador pode desbloqueá-la.</translation>
    </message>
    <message>
        <source>Locked since %s (%s failures)</source>
        <comment>32072</comment>
        <translation>Bloqueado desde %s (%s falhas)</translation>
    </message>
    <message>
        <source>&amp;Unlock</source>
        <comment>32073</comment>
        <translation>&amp;Desbloquear</translation>
    </message>
    <message>
        <source>No limit on failed logins, no audit trail: gardixsetup --upgrade-table adds them.</source>
        <comment>32074</comment>
        <translation>Sem limite de tentativas falhadas nem registro de eventos: gardixsetup --upgrade-table os acrescenta.</translation>
    </message>
    <message>
        <source>Failed logins: after %s in a row, waits of %s s doubling to %s s; locked after %s.</source>
        <comment>32075</comment>
        <translation>Tentativas falhadas: após %s seguidas, espera de %s s, dobrando até %s s; bloqueio após %s.</translation>
    </message>
    <message>
        <source>Failed logins or the audit trail could not be written to the table.</source>
        <comment>32076</comment>
        <translation>Não foi possível gravar na tabela as tentativas falhadas ou o registro de eventos.</translation>
    </message>
    <message>
        <source>The audit trail holds rows older than %s days: gardixsetup --audit --prune removes them.</source>
        <comment>32077</comment>
        <translation>O registro de eventos tem linhas com mais de %s dias: gardixsetup --audit --prune as remove.</translation>
    </message>
    <message>
        <source>Log</source>
        <comment>32078</comment>
        <translation>Eventos</translation>
    </message>
    <message>
        <source>Time</source>
        <comment>32079</comment>
        <translation>Hora</translation>
    </message>
    <message>
        <source>Event</source>
        <comment>32080</comment>
        <translation>Evento</translation>
    </message>
    <message>
        <source>By</source>
        <comment>32081</comment>
        <translation>Por</translation>
    </message>
    <message>
        <source>Workstation</source>
        <comment>32082</comment>
        <translation>Estação</translation>
    </message>
    <message>
        <source>Detail</source>
        <comment>32083</comment>
        <translation>Detalhe</translation>
    </message>
    <message>
        <source>Login accepted</source>
        <comment>32084</comment>
        <translation>Acesso aceito</translation>
    </message>
    <message>
        <source>Login refused: unknown user name</source>
        <comment>32085</comment>
        <translation>Acesso recusado: usuário desconhecido</translation>
    </message>
    <message>
        <source>Login refused: wrong password</source>
        <comment>32086</comment>
        <translation>Acesso recusado: senha errada</translation>
    </message>
    <message>
        <source>Login refused: waiting after failures</source>
        <comment>32087</comment>
        <translation>Acesso recusado: espera após falhas</translation>
    </message>
    <message>
        <source>Login refused: locked</source>
        <comment>32088</comment>
        <translation>Acesso recusado: bloqueado</translation>
    </message>
    <message>
        <source>Password changed</source>
        <comment>32089</comment>
        <translation>Senha mudada</translation>
    </message>
    <message>
        <source>User added</source>
        <comment>32090</comment>
        <translation>Usuário incluído</translation>
    </message>
    <message>
        <source>User changed</source>
        <comment>32091</comment>
        <translation>Usuário alterado</translation>
    </message>
    <message>
        <source>User deleted</source>
        <comment>32092</comment>
        <translation>Usuário eliminado</translation>
    </message>
    <message>
        <source>Access level changed</source>
        <comment>32093</comment>
        <translation>Nível de acesso mudado</translation>
    </message>
    <message>
        <source>User unlocked</source>
        <comment>32094</comment>
        <translation>Usuário desbloqueado</translation>
    </message>
    <message>
        <source>Table created</source>
        <comment>32095</comment>
        <translation>Tabela criada</translation>
    </message>
    <message>
        <source>Table password changed</source>
        <comment>32096</comment>
        <translation>Password da tabela mudada</translation>
    </message>
    <message>
        <source>Table upgraded</source>
        <comment>32097</comment>
        <translation>Tabela atualizada</translation>
    </message>
    <message>
        <source>Policy changed</source>
        <comment>32098</comment>
        <translation>Política mudada</translation>
    </message>
    <message>
        <source>Old rows removed</source>
        <comment>32099</comment>
        <translation>Linhas antigas removidas</translation>
    </message>
    <message>
        <source>This account is disabled.</source>
        <comment>32100</comment>
        <translation>Esta conta está desativada.</translation>
    </message>
    <message>
        <source>Your password was set by someone else: choose your own to go on.</source>
        <comment>32101</comment>
        <translation>Sua senha foi definida por outra pessoa: escolha a sua para continuar.</translation>
    </message>
    <message>
        <source>The new password must differ from the old one.</source>
        <comment>32102</comment>
        <translation>A nova senha deve ser diferente da antiga.</translation>
    </message>
    <message>
        <source>The password must have at least %s characters.</source>
        <comment>32103</comment>
        <translation>A senha deve ter pelo menos %s caracteres.</translation>
    </message>
    <message>
        <source>The password must have at most %s characters.</source>
        <comment>32104</comment>
        <translation>A senha deve ter no máximo %s caracteres.</translation>
    </message>
    <message>
        <source>In its standard form the password has more than %s characters: some of its characters stand for several.</source>
        <comment>32105</comment>
        <translation>Em sua forma padrão a senha tem mais de %s caracteres: alguns de seus caracteres valem por vários.</translation>
    </message>
    <message>
        <source>The password must not contain the user name.</source>
        <comment>32106</comment>
        <translation>A senha não pode conter o nome do usuário.</translation>
    </message>
    <message>
        <source>The password must not contain the real name.</source>
        <comment>32107</comment>
        <translation>A senha não pode conter o nome real.</translation>
    </message>
    <message>
        <source>The password must not contain the name of the users table.</source>
        <comment>32108</comment>
        <translation>A senha não pode conter o nome da tabela de usuários.</translation>
    </message>
    <message>
        <source>The password is too easy to guess: it is based on a dictionary word or a simple pattern.</source>
        <comment>32109</comment>
        <translation>A senha é fácil demais de adivinhar: baseia-se em uma palavra do dicionário ou em um padrão simples.</translation>
    </message>
    <message>
        <source>The password dictionary cannot be read, so the password cannot be checked. Ask the administrator to install cracklib-runtime.</source>
        <comment>32110</comment>
        <translation>O dicionário de senhas não pode ser lido, então a senha não pode ser verificada. Peça ao administrador que instale cracklib-runtime.</translation>
    </message>
    <message>
        <source>Account &amp;disabled</source>
        <comment>32111</comment>
        <translation>Conta &amp;desativada</translation>
    </message>
    <message>
        <source>&amp;Valid until</source>
        <comment>32112</comment>
        <translation>&amp;Válida até</translation>
    </message>
    <message>
        <source>Passwords of %s to %s characters</source>
        <comment>32113</comment>
        <translation>Senhas de %s a %s caracteres</translation>
    </message>
    <message>
        <source>, checked against a dictionary</source>
        <comment>32114</comment>
        <translation>, verificadas em um dicionário</translation>
    </message>
    <message>
        <source>, changed at the first login when someone else set them</source>
        <comment>32115</comment>
        <translation>, trocadas no primeiro acesso quando definidas por outra pessoa</translation>
    </message>
    <message>
        <source>Session locked</source>
        <comment>32116</comment>
        <translation>Sessão bloqueada</translation>
    </message>
    <message>
        <source>%s&apos;s session is locked. Type the password to go on.</source>
        <comment>32117</comment>
        <translation>A sessão de %s está bloqueada. Digite a senha para continuar.</translation>
    </message>
    <message>
        <source>&amp;Unlock</source>
        <comment>32118</comment>
        <translation>&amp;Desbloquear</translation>
    </message>
    <message>
        <source>&amp;Another user</source>
        <comment>32119</comment>
        <translation>&amp;Outro usuário</translation>
    </message>
    <message>
        <source>Confirm your identity</source>
        <comment>32120</comment>
        <translation>Confirme sua identidade</translation>
    </message>
    <message>
        <source>To go on, type the password of %s again.</source>
        <comment>32121</comment>
        <translation>Para continuar, digite de novo a senha de %s.</translation>
    </message>
    <message>
        <source>Login refused: account disabled</source>
        <comment>32122</comment>
        <translation>Acesso recusado: conta desativada</translation>
    </message>
    <message>
        <source>Login refused: account expired</source>
        <comment>32123</comment>
        <translation>Acesso recusado: conta expirada</translation>
    </message>
    <message>
        <source>Required password change refused</source>
        <comment>32124</comment>
        <translation>Troca obrigatória de senha recusada</translation>
    </message>
    <message>
        <source>Logged out</source>
        <comment>32125</comment>
        <translation>Saída do usuário</translation>
    </message>
    <message>
        <source>Session locked</source>
        <comment>32126</comment>
        <translation>Sessão bloqueada</translation>
    </message>
    <message>
        <source>User disabled</source>
        <comment>32127</comment>
        <translation>Usuário desativado</translation>
    </message>
    <message>
        <source>User enabled</source>
        <comment>32128</comment>
        <translation>Usuário reativado</translation>
    </message>
    <message>
        <source>Account validity or change mark set</source>
        <comment>32129</comment>
        <translation>Validade ou marca de troca da conta alterada</translation>
    </message>
    <message>
        <source>The directory %s cannot be reached: %s</source>
        <comment>32130</comment>
        <translation>O diretório %s não pode ser alcançado: %s</translation>
    </message>
    <message>
        <source>The directory %s could not prove who it is (its certificate or its name is not trusted): %s</source>
        <comment>32131</comment>
        <translation>O diretório %s não conseguiu provar quem é (seu certificado ou seu nome não é confiável): %s</translation>
    </message>
    <message>
        <source>The directory %s did not answer the sign-in: %s</source>
        <comment>32132</comment>
        <translation>O diretório %s não respondeu ao acesso: %s</translation>
    </message>
    <message>
        <source>This user signs in with the office's directory, but the users table has no directory set.</source>
        <comment>32133</comment>
        <translation>Este usuário entra com o diretório do escritório, mas a tabela de usuários não tem diretório definido.</translation>
    </message>
    <message>
        <source>Your password is kept by the office's directory: change it there.</source>
        <comment>32134</comment>
        <translation>Sua senha é mantida pelo diretório do escritório: troque-a lá.</translation>
    </message>
    <message>
        <source>Password checked by the &amp;directory</source>
        <comment>32135</comment>
        <translation>Senha verificada pelo &amp;diretório</translation>
    </message>
    <message>
        <source>Directory: %s, signing in as %s</source>
        <comment>32136</comment>
        <translation>Diretório: %s, acesso como %s</translation>
    </message>
    <message>
        <source>; group levels: %s</source>
        <comment>32137</comment>
        <translation>; níveis por grupo: %s</translation>
    </message>
    <message>
        <source>Login refused: the directory could not be asked</source>
        <comment>32138</comment>
        <translation>Acesso recusado: o diretório não pôde ser consultado</translation>
    </message>
    <message>
        <source>Directory setting changed</source>
        <comment>32139</comment>
        <translation>Configuração do diretório alterada</translation>
    </message>
</context>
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
    <message><source>An unknown error occurred</source><translation>Ocorreu um erro desconhecido</translation></message>
</context>
</TS>
