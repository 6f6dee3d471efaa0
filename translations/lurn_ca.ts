<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ca" sourcelanguage="es">
<context>
    <name>ChargeDialog</name>
    <message>
        <source>Cobrar y liberar %1</source>
        <translation>Cobra i allibera %1</translation>
    </message>
    <message>
        <source>Cobrar %1</source>
        <translation>Cobra %1</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Motivo</source>
        <translation>Motiu</translation>
    </message>
    <message>
        <source>&amp;Motivo:</source>
        <translation>&amp;Motiu:</translation>
    </message>
    <message>
        <source>Coste de la sesión:</source>
        <translation>Cost de la sessió:</translation>
    </message>
    <message>
        <source>%1 (ya cobrado antes)</source>
        <translation>%1 (ja cobrat abans)</translation>
    </message>
    <message>
        <source>Cobrado:</source>
        <translation>Cobrat:</translation>
    </message>
    <message>
        <source>&amp;Importe:</source>
        <translation>&amp;Import:</translation>
    </message>
    <message>
        <source>Cobrar y liberar</source>
        <translation>Cobra i allibera</translation>
    </message>
    <message>
        <source>Cobrar</source>
        <translation>Cobra</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel·la</translation>
    </message>
</context>
<context>
    <name>ChargeRules</name>
    <message>
        <source>El importe no puede ser negativo</source>
        <translation>L&apos;import no pot ser negatiu</translation>
    </message>
    <message>
        <source>Importe inválido: escriba un número entero</source>
        <translation>Import no vàlid: escriviu un nombre enter</translation>
    </message>
    <message>
        <source>Importe fuera de rango</source>
        <translation>Import fora de rang</translation>
    </message>
    <message>
        <source>El importe no es el coste de la sesión: escriba el motivo</source>
        <translation>L&apos;import no és el cost de la sessió: escriviu el motiu</translation>
    </message>
    <message>
        <source>El motivo pasa de 500 caracteres</source>
        <translation>El motiu passa de 500 caràcters</translation>
    </message>
</context>
<context>
    <name>ChartModule</name>
    <message>
        <source>El gráfico no está disponible: </source>
        <translation>El gràfic no està disponible: </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>opción desconocida %1</source>
        <translation>opció desconeguda %1</translation>
    </message>
    <message>
        <source>Uso: lurn [--diagnose | --report | --console | --version | --help]
  --diagnose  muestra cómo llega Lurn a las ventanas de los otros programas en este escritorio
  --report    abre solo el informe de los registros de sesiones (sin cuenta atrás ni bloqueo)
  --console   abre «Sala», la vista en directo de todos los puestos para el mostrador
  --version   muestra la versión
</source>
        <translation>Ús: lurn [--diagnose | --report | --console | --version | --help]
  --diagnose  mostra com arriba Lurn a les finestres dels altres programes en aquest escriptori
  --report    obre només l&apos;informe del registre de sessions (sense compte enrere ni bloqueig)
  --console   obre «Sala», la vista en directe de tots els llocs per al taulell
  --version   mostra la versió
</translation>
    </message>
</context>
<context>
    <name>CommandLog</name>
    <message>
        <source>enviado</source>
        <translation>enviada</translation>
    </message>
    <message>
        <source>no enviado: %1</source>
        <translation>no enviada: %1</translation>
    </message>
    <message>
        <source>hecho</source>
        <translation>feta</translation>
    </message>
    <message>
        <source>rechazado: %1</source>
        <translation>rebutjada: %1</translation>
    </message>
    <message>
        <source>caducado</source>
        <translation>caducada</translation>
    </message>
    <message>
        <source>Órdenes de hoy</source>
        <translation>Ordres d&apos;avui</translation>
    </message>
    <message>
        <source> (desde %1)</source>
        <translation> (des de %1)</translation>
    </message>
</context>
<context>
    <name>ConsoleWindow</name>
    <message>
        <source>Sala</source>
        <translation>Sala</translation>
    </message>
    <message>
        <source>Conectando con el servidor…</source>
        <translation>S&apos;està connectant amb el servidor…</translation>
    </message>
    <message>
        <source>Puestos</source>
        <translation>Llocs</translation>
    </message>
    <message>
        <source>&amp;Iniciar…</source>
        <translation>&amp;Inicia…</translation>
    </message>
    <message>
        <source>Minutos a añadir</source>
        <translation>Minuts a afegir</translation>
    </message>
    <message>
        <source>minutos</source>
        <translation>minuts</translation>
    </message>
    <message>
        <source>Añadir &amp;tiempo</source>
        <translation>Afegeix &amp;temps</translation>
    </message>
    <message>
        <source>&amp;Parar</source>
        <translation>&amp;Atura</translation>
    </message>
    <message>
        <source>&amp;Mensaje…</source>
        <translation>&amp;Missatge…</translation>
    </message>
    <message>
        <source>Caja de hoy: %1</source>
        <translation>Caixa d&apos;avui: %1</translation>
    </message>
    <message>
        <source>Conectado con el servidor.</source>
        <translation>Connectat amb el servidor.</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Fora de límits</translation>
    </message>
    <message>
        <source>Minutos a añadir: %1</source>
        <translation>Minuts a afegir: %1</translation>
    </message>
    <message>
        <source>Caja de hoy: %1, sin datos dudosos</source>
        <translation>Caixa d&apos;avui: %1, sense dades dubtoses</translation>
    </message>
    <message>
        <source>Datos dudosos de: %1</source>
        <translation>Dades dubtoses de: %1</translation>
    </message>
    <message>
        <source>Tic&amp;kets…</source>
        <translation>Tiq&amp;uets…</translation>
    </message>
    <message>
        <source>No se ha cobrado %1: %2</source>
        <translation>No s&apos;ha cobrat %1: %2</translation>
    </message>
    <message>
        <source>Co&amp;brar…</source>
        <translation>Co&amp;bra…</translation>
    </message>
    <message>
        <source>&amp;Liberar</source>
        <translation>A&amp;llibera</translation>
    </message>
    <message>
        <source>Cobrar &amp;y liberar…</source>
        <translation>Cobra i allibe&amp;ra…</translation>
    </message>
    <message>
        <source>Caja de hoy: %1 · por cobrar: %2</source>
        <translation>Caixa d&apos;avui: %1 · per cobrar: %2</translation>
    </message>
    <message>
        <source>Cobrado hoy en la caja; por cobrar: puestos con el tiempo agotado o parados aún sin cobrar</source>
        <translation>Cobrat avui a la caixa; per cobrar: llocs amb el temps esgotat o aturats encara sense cobrar</translation>
    </message>
    <message>
        <source>%1 no tiene ninguna sesión que cobrar</source>
        <translation>%1 no té cap sessió per cobrar</translation>
    </message>
    <message>
        <source>%1  Cobrar %2: %3 → cobrado</source>
        <translation>%1  Cobra %2: %3 → cobrat</translation>
    </message>
    <message>
        <source>Iniciar &amp;sin límite…</source>
        <translation>Inicia &amp;sense límit…</translation>
    </message>
    <message>
        <source>No hay servidor configurado: ponga la dirección del servidor PostgreSQL con el botón «Servidor…» de esta ventana.</source>
        <translation>No hi ha cap servidor configurat: poseu l&apos;adreça del servidor PostgreSQL amb el botó «Servidor…» d&apos;aquesta finestra.</translation>
    </message>
    <message>
        <source>Detalles</source>
        <translation>Detalls</translation>
    </message>
    <message>
        <source>M&amp;osaico</source>
        <translation>M&amp;osaic</translation>
    </message>
    <message>
        <source>Ta&amp;bla</source>
        <translation>Tau&amp;la</translation>
    </message>
    <message>
        <source>Buscar puesto</source>
        <translation>Cerca lloc</translation>
    </message>
    <message>
        <source>Lo que requiere &amp;atención primero</source>
        <translation>El que &amp;requereix atenció primer</translation>
    </message>
    <message>
        <source>Mostrar solo los puestos en este estado</source>
        <translation>Mostra només els llocs en aquest estat</translation>
    </message>
    <message>
        <source>+&amp;15 min</source>
        <translation>+&amp;15 min</translation>
    </message>
    <message>
        <source>+&amp;30 min</source>
        <translation>+&amp;30 min</translation>
    </message>
    <message>
        <source>+&amp;60 min</source>
        <translation>+&amp;60 min</translation>
    </message>
    <message>
        <source>&amp;Parar…</source>
        <translation>&amp;Atura…</translation>
    </message>
    <message>
        <source>Ser&amp;vidor…</source>
        <translation>Ser&amp;vidor…</translation>
    </message>
    <message>
        <source>Órdenes de hoy</source>
        <translation>Ordres d&apos;avui</translation>
    </message>
    <message>
        <source>Sin conexión</source>
        <translation>Sense connexió</translation>
    </message>
    <message>
        <source>Sin conexión con %1: el puesto no ha dado señales desde hace más de %2 s (apagado, sin red o sin Lurn). La orden esperará hasta un minuto a que vuelva.

¿Enviarla igualmente?</source>
        <translation>Sense connexió amb %1: el lloc no ha donat senyals des de fa més de %2 s (apagat, sense xarxa o sense Lurn). L&apos;ordre esperarà fins a un minut que torni.

La voleu enviar igualment?</translation>
    </message>
    <message>
        <source>&amp;Enviar</source>
        <translation>&amp;Envia</translation>
    </message>
    <message>
        <source>&amp;No enviar</source>
        <translation>&amp;No l&apos;enviïs</translation>
    </message>
    <message>
        <source>¿Parar la sesión de este puesto?</source>
        <translation>Voleu aturar la sessió d&apos;aquest lloc?</translation>
    </message>
    <message>
        <source>¿Parar las sesiones de estos %1 puestos?</source>
        <translation>Voleu aturar les sessions d&apos;aquests %1 llocs?</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Atura</translation>
    </message>
    <message>
        <source>&amp;No parar</source>
        <translation>&amp;No aturis</translation>
    </message>
    <message>
        <source>Parar y &amp;cobrar</source>
        <translation>Atura i &amp;cobra</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>OK</source>
        <translation>D&apos;acord</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informació</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Mensaje a %1</source>
        <translation>Missatge a %1</translation>
    </message>
    <message>
        <source>Mensaje</source>
        <translation>Missatge</translation>
    </message>
    <message>
        <source>Enviar</source>
        <translation>Envia</translation>
    </message>
    <message>
        <source>Texto que verá el cliente:</source>
        <translation>Text que veurà el client:</translation>
    </message>
</context>
<context>
    <name>OpenStartDialog</name>
    <message>
        <source>Iniciar sin límite %1</source>
        <translation>Inicia sense límit %1</translation>
    </message>
    <message>
        <source>El tiempo cuenta hacia arriba hasta que se pare; se cobra el tiempo usado.</source>
        <translation>El temps compta cap amunt fins que s&apos;aturi; es cobra el temps usat.</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Inicia</translation>
    </message>
</context>
<context>
    <name>PaymentDesk</name>
    <message>
        <source>El servidor no tiene cobros (versión 5): ejecute otra vez la preparación del servidor. %1</source>
        <translation>El servidor no té cobraments (versió 5): executeu un altre cop la preparació del servidor. %1</translation>
    </message>
    <message>
        <source>El usuario de la caja no puede registrar cobros: %1</source>
        <translation>L&apos;usuari de la caixa no pot registrar cobraments: %1</translation>
    </message>
    <message>
        <source>Error del servidor: %1</source>
        <translation>Error del servidor: %1</translation>
    </message>
    <message>
        <source>Sin conexión con el servidor: %1</source>
        <translation>Sense connexió amb el servidor: %1</translation>
    </message>
</context>
<context>
    <name>RecordSending</name>
    <message>
        <source>No se pueden leer en este equipo los registros pendientes</source>
        <translation>No es poden llegir en aquest equip els registres pendents</translation>
    </message>
    <message>
        <source>No se puede apartar en este equipo un registro ilegible</source>
        <translation>No es pot apartar en aquest equip un registre il·legible</translation>
    </message>
    <message>
        <source>No se puede apartar en este equipo un registro rechazado</source>
        <translation>No es pot apartar en aquest equip un registre rebutjat</translation>
    </message>
    <message>
        <source>Enviado, pero no se puede anotar en este equipo</source>
        <translation>Enviat, però no es pot anotar en aquest equip</translation>
    </message>
</context>
<context>
    <name>RecordStore</name>
    <message>
        <source>El archivo no es un registro de Lurn; no se ha tocado.</source>
        <translation>El fitxer no és un registre de Lurn; no s&apos;ha tocat.</translation>
    </message>
    <message>
        <source>El registro es de una versión más nueva de Lurn; no se ha tocado.</source>
        <translation>El registre és d&apos;una versió més nova de Lurn; no s&apos;ha tocat.</translation>
    </message>
    <message>
        <source>No se pudo guardar el registro (¿disco lleno?); se reintentará.</source>
        <translation>No s&apos;ha pogut desar el registre (disc ple?); es tornarà a intentar.</translation>
    </message>
    <message>
        <source>La dirección del servidor no es válida.</source>
        <translation>L&apos;adreça del servidor no és vàlida.</translation>
    </message>
    <message>
        <source>No se puede conectar con el servidor.</source>
        <translation>No es pot connectar amb el servidor.</translation>
    </message>
    <message>
        <source>El servidor rechaza la conexión: usuario o contraseña incorrectos (la contraseña va en ~/.pgpass o en PGPASSWORD).</source>
        <translation>El servidor rebutja la connexió: usuari o contrasenya incorrectes (la contrasenya va a ~/.pgpass o a PGPASSWORD).</translation>
    </message>
    <message>
        <source>La base de datos no existe en el servidor.</source>
        <translation>La base de dades no existeix al servidor.</translation>
    </message>
    <message>
        <source>El usuario no tiene permiso para crear o escribir la tabla sessions.</source>
        <translation>L&apos;usuari no té permís per crear o escriure la taula sessions.</translation>
    </message>
    <message>
        <source>Error en el registro.</source>
        <translation>Error en el registre.</translation>
    </message>
    <message>
        <source>No se puede abrir el archivo de registros por ahora (bloqueado, ocupado o sin recursos); se reintentará.</source>
        <translation>Ara mateix no es pot obrir el fitxer de registres (bloquejat, ocupat o sense recursos); es tornarà a provar.</translation>
    </message>
    <message>
        <source>El servidor rechaza este registro.</source>
        <translation>El servidor rebutja aquest registre.</translation>
    </message>
</context>
<context>
    <name>RecordsSettings</name>
    <message>
        <source>El nombre del puesto pasa de %1 caracteres.</source>
        <translation>El nom del lloc passa de %1 caràcters.</translation>
    </message>
    <message>
        <source>El nombre del puesto lleva caracteres que no se pueden mostrar.</source>
        <translation>El nom del lloc porta caràcters que no es poden mostrar.</translation>
    </message>
</context>
<context>
    <name>RefusalWords</name>
    <message>
        <source>Ya hay una cuenta atrás en marcha</source>
        <translation>Ja hi ha un compte enrere en marxa</translation>
    </message>
    <message>
        <source>No hay cuenta atrás en marcha</source>
        <translation>No hi ha cap compte enrere en marxa</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Fora de límits</translation>
    </message>
    <message>
        <source>Número inválido</source>
        <translation>Nombre no vàlid</translation>
    </message>
    <message>
        <source>Orden caducada</source>
        <translation>L&apos;ordre ha caducat</translation>
    </message>
    <message>
        <source>Tipo de orden desconocido</source>
        <translation>Tipus d&apos;ordre desconegut</translation>
    </message>
    <message>
        <source>La tarifa del puesto no es válida</source>
        <translation>La tarifa del lloc no és vàlida</translation>
    </message>
    <message>
        <source>El aviso es más largo que el tiempo de la sesión</source>
        <translation>L&apos;avís és més llarg que el temps de la sessió</translation>
    </message>
    <message>
        <source>No hay sesión en el puesto</source>
        <translation>No hi ha cap sessió al lloc</translation>
    </message>
    <message>
        <source>Una sesión sin límite no tiene tiempo que añadir</source>
        <translation>Una sessió sense límit no té temps per afegir</translation>
    </message>
    <message>
        <source>La orden es para otro puesto</source>
        <translation>L&apos;ordre és per a un altre lloc</translation>
    </message>
    <message>
        <source>No hay clave guardada en el puesto</source>
        <translation>No hi ha cap clau desada al lloc</translation>
    </message>
    <message>
        <source>Falta la tarifa</source>
        <translation>Hi falta la tarifa</translation>
    </message>
    <message>
        <source>No se puede quitar más tiempo del que ya ha pasado</source>
        <translation>No es pot treure més temps del que ja ha passat</translation>
    </message>
    <message>
        <source>El mensaje está vacío</source>
        <translation>El missatge és buit</translation>
    </message>
    <message>
        <source>El mensaje pasa de 500 caracteres</source>
        <translation>El missatge passa de 500 caràcters</translation>
    </message>
    <message>
        <source>El puesto está ocupado con otra ventana</source>
        <translation>El lloc està ocupat amb una altra finestra</translation>
    </message>
</context>
<context>
    <name>ReportData</name>
    <message>
        <source>Puesto,Inicio,Fin,Minutos,Tarifa por hora,Importe,Final</source>
        <translation>Lloc,Inici,Fi,Minuts,Tarifa per hora,Import,Final</translation>
    </message>
</context>
<context>
    <name>ReportFigures</name>
    <message>
        <source>otros</source>
        <translation>altres</translation>
    </message>
    <message>
        <source>el %1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>del %1 al %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>No hay sesiones %1.</source>
        <translation>No hi ha sessions: %1.</translation>
    </message>
    <message>
        <source>Hay sesiones %1, pero ninguna con importe.</source>
        <translation>Hi ha sessions (%1), però cap amb import.</translation>
    </message>
</context>
<context>
    <name>ReportLoader</name>
    <message>
        <source>Servidor %1 (todos los puestos): conectado.</source>
        <translation>Servidor %1 (tots els llocs): connectat.</translation>
    </message>
    <message>
        <source>Aún no hay registros en este ordenador (%1).</source>
        <translation>Encara no hi ha registres en aquest ordinador (%1).</translation>
    </message>
    <message>
        <source>Registros de este ordenador: %1.</source>
        <translation>Registres d&apos;aquest ordinador: %1.</translation>
    </message>
    <message>
        <source>Se muestran solo los registros de este ordenador: %1.</source>
        <translation>Només es mostren els registres d&apos;aquest ordinador: %1.</translation>
    </message>
    <message>
        <source>Conexión correcta: la tabla sessions está lista (%1 puestos con registros).</source>
        <translation>Connexió correcta: la taula sessions està a punt (%1 llocs amb registres).</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <source>Puesto</source>
        <translation>Lloc</translation>
    </message>
    <message>
        <source>Inicio</source>
        <translation>Inici</translation>
    </message>
    <message>
        <source>Fin</source>
        <translation>Fi</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minuts</translation>
    </message>
    <message>
        <source>Tarifa/hora</source>
        <translation>Tarifa/hora</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Final</source>
        <translation>Final</translation>
    </message>
    <message>
        <source>El puesto escribió valores fuera de rango (%1): la sesión no se suma en los totales.</source>
        <translation>El lloc va escriure valors fora de rang (%1): la sessió no se suma als totals.</translation>
    </message>
    <message>
        <source>dudoso</source>
        <translation>dubtós</translation>
    </message>
    <message>
        <source>%1 (dudoso)</source>
        <translation>%1 (dubtós)</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Registro</source>
        <translation>Registre</translation>
    </message>
    <message>
        <source>Exportadas %1 sesiones a %2.</source>
        <translation>S&apos;han exportat %1 sessions a %2.</translation>
    </message>
    <message>
        <source>No se pudo exportar a %1: %2</source>
        <translation>No s&apos;ha pogut exportar a %1: %2</translation>
    </message>
    <message>
        <source>Todos</source>
        <translation>Tots</translation>
    </message>
    <message>
        <source>Origen de los registros</source>
        <translation>Origen dels registres</translation>
    </message>
    <message>
        <source>vacío: solo este ordenador; p. ej. postgresql://lurn@caja.local/cafe</source>
        <translation>buit: només aquest ordinador; p. ex. postgresql://lurn@caja.local/cafe</translation>
    </message>
    <message>
        <source>Ajustes del registro</source>
        <translation>Configuració del registre</translation>
    </message>
    <message>
        <source>Servidor</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>Cargando…</source>
        <translation>S&apos;està carregant…</translation>
    </message>
    <message>
        <source>Total: %1 sesiones, %2 minutos, importe %3.</source>
        <translation>Total: %1 sessions, %2 minuts, import %3.</translation>
    </message>
    <message>
        <source>Este puesto guarda sus registros en %1.</source>
        <translation>Aquest lloc desa els seus registres a %1.</translation>
    </message>
    <message>
        <source>Servidor %1: conectando…</source>
        <translation>Servidor %1: s&apos;està connectant…</translation>
    </message>
    <message>
        <source>Servidor %1: conectado.</source>
        <translation>Servidor %1: connectat.</translation>
    </message>
    <message>
        <source>Servidor %1: sin conexión. %2</source>
        <translation>Servidor %1: sense connexió. %2</translation>
    </message>
    <message>
        <source>%1 registros pendientes de enviar.</source>
        <translation>%1 registres pendents d&apos;enviar.</translation>
    </message>
    <message>
        <source>%1 registros de este ordenador pendientes de enviar.</source>
        <translation>%1 registres d&apos;aquest ordinador pendents d&apos;enviar.</translation>
    </message>
    <message>
        <source>Exportar CSV</source>
        <translation>Exporta a CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Exportando…</source>
        <translation>S&apos;està exportant…</translation>
    </message>
    <message>
        <source>Sin servidor: los registros se quedan en este ordenador.</source>
        <translation>Sense servidor: els registres es queden en aquest ordinador.</translation>
    </message>
    <message>
        <source>Probando la conexión…</source>
        <translation>S&apos;està provant la connexió…</translation>
    </message>
    <message>
        <source>No se ha guardado. </source>
        <translation>No s&apos;ha desat. </translation>
    </message>
    <message>
        <source>No se ha guardado: %1</source>
        <translation>No s&apos;ha desat: %1</translation>
    </message>
    <message>
        <source>Guardado en Lurn.conf.</source>
        <translation>Desat a Lurn.conf.</translation>
    </message>
    <message>
        <source>El del escritorio</source>
        <translation>El de l&apos;escriptori</translation>
    </message>
    <message>
        <source>(al volver a abrir Lurn)</source>
        <translation>(en tornar a obrir Lurn)</translation>
    </message>
    <message>
        <source>Idioma</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Desde el día</source>
        <translation>Des del dia</translation>
    </message>
    <message>
        <source>Hasta el día</source>
        <translation>Fins al dia</translation>
    </message>
    <message>
        <source>Puesto que mostrar</source>
        <translation>Lloc que cal mostrar</translation>
    </message>
    <message>
        <source>Sesiones</source>
        <translation>Sessions</translation>
    </message>
    <message>
        <source>Nombre de este puesto</source>
        <translation>Nom d&apos;aquest lloc</translation>
    </message>
    <message>
        <source>%1 registros apartados: %2</source>
        <translation>%1 registres apartats: %2</translation>
    </message>
    <message>
        <source>Sala: sin conexión. %1</source>
        <translation>Sala: sense connexió. %1</translation>
    </message>
    <message>
        <source>Sala: conectado, con un problema: %1</source>
        <translation>Sala: connectat, amb un problema: %1</translation>
    </message>
    <message>
        <source>Sala: conectado.</source>
        <translation>Sala: connectat.</translation>
    </message>
    <message>
        <source> %1 con datos dudosos, sin sumar.</source>
        <translation> %1 amb dades dubtoses, sense sumar.</translation>
    </message>
    <message>
        <source>  Tickets: %1 vendidos, %2 usados, %3 caducados.</source>
        <translation>  Tiquets: %1 venuts, %2 usats, %3 caducats.</translation>
    </message>
    <message>
        <source>  Cobrado: %1; por cobrar: %2.</source>
        <translation>  Cobrat: %1; per cobrar: %2.</translation>
    </message>
    <message>
        <source>&amp;Hoy</source>
        <translation>Av&amp;ui</translation>
    </message>
    <message>
        <source>Este &amp;mes</source>
        <translation>Aquest &amp;mes</translation>
    </message>
    <message>
        <source>Este &amp;año</source>
        <translation>Aquest an&amp;y</translation>
    </message>
    <message>
        <source>&amp;Exportar CSV…</source>
        <translation>&amp;Exporta a CSV…</translation>
    </message>
    <message>
        <source>Sa&amp;la…</source>
        <translation>Sa&amp;la…</translation>
    </message>
    <message>
        <source>&amp;Desde</source>
        <translation>&amp;Des de</translation>
    </message>
    <message>
        <source>Has&amp;ta</source>
        <translation>&amp;Fins a</translation>
    </message>
    <message>
        <source>P&amp;uesto</source>
        <translation>Llo&amp;c</translation>
    </message>
    <message>
        <source>&amp;Probar conexión</source>
        <translation>&amp;Prova la connexió</translation>
    </message>
    <message>
        <source>&amp;Guardar</source>
        <translation>Des&amp;a</translation>
    </message>
    <message>
        <source>&amp;Nombre del puesto</source>
        <translation>&amp;Nom del lloc</translation>
    </message>
    <message>
        <source>&amp;Idioma</source>
        <translation>&amp;Idioma</translation>
    </message>
    <message>
        <source>Ser&amp;vidor</source>
        <translation>Ser&amp;vidor</translation>
    </message>
    <message>
        <source>Por puesto</source>
        <translation>Per lloc</translation>
    </message>
    <message>
        <source>&amp;Resumen</source>
        <translation>&amp;Resum</translation>
    </message>
    <message>
        <source>&amp;Sesiones</source>
        <translation>&amp;Sessions</translation>
    </message>
    <message>
        <source>&amp;Origen y ajustes</source>
        <translation>&amp;Origen i configuració</translation>
    </message>
</context>
<context>
    <name>RoomCommand</name>
    <message>
        <source>Iniciar %1: %2:%3:%4, Tarifa %5, aviso %6 min</source>
        <translation>Inicia %1: %2:%3:%4, Tarifa %5, avís %6 min</translation>
    </message>
    <message>
        <source>Añadir %1%2 min a %3</source>
        <translation>Afegeix %1%2 min a %3</translation>
    </message>
    <message>
        <source>Parar %1</source>
        <translation>Atura %1</translation>
    </message>
    <message>
        <source>Mensaje a %1: «%2»</source>
        <translation>Missatge a %1: «%2»</translation>
    </message>
    <message>
        <source>Número inválido</source>
        <translation>Nombre no vàlid</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Fora de límits</translation>
    </message>
    <message>
        <source>Liberar %1</source>
        <translation>Allibera %1</translation>
    </message>
    <message>
        <source>Iniciar sin límite %1: Tarifa %2</source>
        <translation>Inicia sense límit %1: tarifa %2</translation>
    </message>
</context>
<context>
    <name>RoomModel</name>
    <message>
        <source>Puesto</source>
        <translation>Lloc</translation>
    </message>
    <message>
        <source>Estado</source>
        <translation>Estat</translation>
    </message>
    <message>
        <source>Tiempo restante</source>
        <translation>Temps restant</translation>
    </message>
    <message>
        <source>Coste</source>
        <translation>Cost</translation>
    </message>
    <message>
        <source>Tarifa/hora</source>
        <translation>Tarifa/hora</translation>
    </message>
    <message>
        <source>Inicio</source>
        <translation>Inici</translation>
    </message>
    <message>
        <source>Caja hoy</source>
        <translation>Caixa avui</translation>
    </message>
    <message>
        <source>dudoso</source>
        <translation>dubtós</translation>
    </message>
    <message>
        <source>%1 + dudoso</source>
        <translation>%1 + dubtós</translation>
    </message>
    <message>
        <source>Sesiones de hoy con un importe o un final fuera de rango: %1. No se suman en la caja.</source>
        <translation>Sessions d&apos;avui amb un import o un final fora de rang: %1. No se sumen a la caixa.</translation>
    </message>
    <message>
        <source>El puesto escribió valores fuera de rango (%1): no se muestran ni se suman.</source>
        <translation>El lloc va escriure valors fora de rang (%1): no es mostren ni se sumen.</translation>
    </message>
    <message>
        <source>%1 · sin Lurn</source>
        <translation>%1 · sense Lurn</translation>
    </message>
    <message>
        <source>Lurn no está abierto en la sesión del cliente (lo han cerrado o no ha arrancado). El tiempo sigue contando y la sesión acabará a su hora.</source>
        <translation>Lurn no està obert a la sessió del client (l&apos;han tancat o no ha arrencat). El temps continua comptant i la sessió acabarà a l&apos;hora.</translation>
    </message>
    <message>
        <source>%1 · cobrado</source>
        <translation>%1 · cobrat</translation>
    </message>
</context>
<context>
    <name>RoomOrder</name>
    <message>
        <source>hace menos de 1 min</source>
        <translation>fa menys d&apos;1 min</translation>
    </message>
    <message>
        <source>hace %1 min</source>
        <translation>fa %1 min</translation>
    </message>
    <message>
        <source>hace %1 h %2 min</source>
        <translation>fa %1 h %2 min</translation>
    </message>
    <message>
        <source>%1 usados</source>
        <translation>%1 utilitzats</translation>
    </message>
    <message>
        <source>coste %1</source>
        <translation>cost %1</translation>
    </message>
</context>
<context>
    <name>RoomWorker</name>
    <message>
        <source>La dirección del servidor no es válida: %1</source>
        <translation>L&apos;adreça del servidor no és vàlida: %1</translation>
    </message>
    <message>
        <source>Falta el controlador de PostgreSQL de Qt (libqt6sql6-psql)</source>
        <translation>Hi falta el controlador de PostgreSQL de Qt (libqt6sql6-psql)</translation>
    </message>
    <message>
        <source>sin conexión con el servidor</source>
        <translation>sense connexió amb el servidor</translation>
    </message>
    <message>
        <source>no se pudo guardar dentro de sus %1 s de validez; ya no se enviará</source>
        <translation>no s&apos;ha pogut desar dins dels seus %1 s de validesa; ja no s&apos;enviarà</translation>
    </message>
    <message>
        <source>El rol de este PC no tiene permiso en el servidor.</source>
        <translation>El rol d&apos;aquest PC no té permís al servidor.</translation>
    </message>
    <message>
        <source>El servidor aún no tiene las tablas de la sala: ningún puesto de esta versión se ha conectado todavía.</source>
        <translation>El servidor encara no té les taules de la sala: cap lloc d&apos;aquesta versió no s&apos;hi ha connectat encara.</translation>
    </message>
    <message>
        <source>No se puede conectar con el servidor.</source>
        <translation>No es pot connectar amb el servidor.</translation>
    </message>
    <message>
        <source>El servidor no contesta a tiempo (¿una tabla bloqueada?).</source>
        <translation>El servidor no respon a temps (una taula bloquejada?).</translation>
    </message>
    <message>
        <source>Error del servidor.</source>
        <translation>Error del servidor.</translation>
    </message>
</context>
<context>
    <name>ServerAddress</name>
    <message>
        <source>La dirección debe empezar por postgresql:// (por ejemplo postgresql://lurn@caja.local/cafe).</source>
        <translation>L&apos;adreça ha de començar per postgresql:// (per exemple postgresql://lurn@caja.local/cafe).</translation>
    </message>
    <message>
        <source>La contraseña no va en la dirección: póngala en ~/.pgpass o en PGPASSWORD.</source>
        <translation>La contrasenya no va a l&apos;adreça: poseu-la a ~/.pgpass o a PGPASSWORD.</translation>
    </message>
    <message>
        <source>El usuario de la dirección tiene un código % no válido.</source>
        <translation>L&apos;usuari de l&apos;adreça té un codi % no vàlid.</translation>
    </message>
    <message>
        <source>Falta el ] de una dirección IPv6.</source>
        <translation>Hi falta el ] d&apos;una adreça IPv6.</translation>
    </message>
    <message>
        <source>Sobra texto tras una dirección IPv6.</source>
        <translation>Sobra text després d&apos;una adreça IPv6.</translation>
    </message>
    <message>
        <source>El servidor de la dirección tiene un código % no válido.</source>
        <translation>El servidor de l&apos;adreça té un codi % no vàlid.</translation>
    </message>
    <message>
        <source>El puerto «%1» no es un número.</source>
        <translation>El port «%1» no és un nombre.</translation>
    </message>
    <message>
        <source>La base de datos de la dirección tiene un código % no válido.</source>
        <translation>La base de dades de l&apos;adreça té un codi % no vàlid.</translation>
    </message>
    <message>
        <source>El parámetro «%1» no tiene valor.</source>
        <translation>El paràmetre «%1» no té valor.</translation>
    </message>
    <message>
        <source>El parámetro «%1» no es válido.</source>
        <translation>El paràmetre «%1» no és vàlid.</translation>
    </message>
    <message>
        <source>El parámetro «%1» no puede llevar «;».</source>
        <translation>El paràmetre «%1» no pot portar «;».</translation>
    </message>
    <message>
        <source>La dirección no puede llevar «;».</source>
        <translation>L&apos;adreça no pot portar «;».</translation>
    </message>
</context>
<context>
    <name>ServerDialog</name>
    <message>
        <source>Servidor</source>
        <translation>Servidor</translation>
    </message>
    <message>
        <source>&amp;Servidor:</source>
        <translation>&amp;Servidor:</translation>
    </message>
    <message>
        <source>La dirección del servidor PostgreSQL del local, la misma que tienen los puestos.</source>
        <translation>L&apos;adreça del servidor PostgreSQL del local, la mateixa que tenen els llocs.</translation>
    </message>
    <message>
        <source>La dirección no es válida: %1</source>
        <translation>L&apos;adreça no és vàlida: %1</translation>
    </message>
    <message>
        <source>No se pudo guardar: %1</source>
        <translation>No s&apos;ha pogut desar: %1</translation>
    </message>
</context>
<context>
    <name>ServiceCommandLine</name>
    <message>
        <source>opción desconocida %1</source>
        <translation>opció desconeguda %1</translation>
    </message>
    <message>
        <source>Uso: lurnd [--take-over USUARIO | --set-password | --version | --help]
El servicio del puesto: la cuenta atrás, los registros de sesiones y el enlace con el mostrador, en manos del sistema.
Sin opciones atiende en el bus del sistema como org.lurn.Station.
  --take-over USUARIO  toma una vez los ajustes y registros del Lurn de ese usuario
  --set-password       pone la clave del operador leída de la entrada estándar
  --version            muestra la versión
  --help               muestra esta ayuda
</source>
        <translation>Ús: lurnd [--take-over USUARI | --set-password | --version | --help]
El servei del lloc: el compte enrere, els registres de sessions i l&apos;enllaç amb el taulell, en mans del sistema.
Sense opcions atén al bus del sistema com a org.lurn.Station.
  --take-over USUARI   pren una vegada la configuració i els registres del Lurn d&apos;aquest usuari
  --set-password       posa la contrasenya de l&apos;operador llegida de l&apos;entrada estàndard
  --version            mostra la versió
  --help               mostra aquesta ajuda
</translation>
    </message>
</context>
<context>
    <name>ServiceFace</name>
    <message>
        <source>Clave del operador</source>
        <translation>Clau de l&apos;operador</translation>
    </message>
    <message>
        <source>Clave del operador:</source>
        <translation>Clau de l&apos;operador:</translation>
    </message>
    <message>
        <source>La cuenta atrás la lleva el servicio del puesto</source>
        <translation>El compte enrere el porta el servei del lloc</translation>
    </message>
    <message>
        <source>El servicio del puesto no responde</source>
        <translation>El servei del lloc no respon</translation>
    </message>
</context>
<context>
    <name>ServiceTakeOver</name>
    <message>
        <source>La dirección del servidor no se puede leer: %1</source>
        <translation>L&apos;adreça del servidor no es pot llegir: %1</translation>
    </message>
    <message>
        <source>En %1 no hay ninguna clave para %2: póngala en %3 (modo 0600, de root).</source>
        <translation>A %1 no hi ha cap contrasenya per a %2: poseu-la a %3 (mode 0600, de root).</translation>
    </message>
    <message>
        <source>No se puede escribir %1: %2</source>
        <translation>No es pot escriure %1: %2</translation>
    </message>
    <message>
        <source>  la clave del rol %1 en el servidor (de %2)</source>
        <translation>  la contrasenya del rol %1 al servidor (de %2)</translation>
    </message>
    <message>
        <source>  no hay registros en %1</source>
        <translation>  no hi ha registres a %1</translation>
    </message>
    <message>
        <source>Los registros de %1 no se pueden tomar: %2</source>
        <translation>Els registres de %1 no es poden prendre: %2</translation>
    </message>
    <message>
        <source>  los registros de %1</source>
        <translation>  els registres de %1</translation>
    </message>
    <message>
        <source>Tomado de la cuenta de %1:</source>
        <translation>Pres del compte de %1:</translation>
    </message>
    <message>
        <source>  no hay ajustes en %1</source>
        <translation>  no hi ha configuració a %1</translation>
    </message>
    <message>
        <source>  la lista de programas (%1), las tarifas (%2 y %3) y la clave del operador, en %4</source>
        <translation>  la llista de programes (%1), les tarifes (%2 i %3) i la contrasenya de l&apos;operador, a %4</translation>
    </message>
    <message>
        <source>  el puesto «%1» y el servidor «%2»</source>
        <translation>  el lloc «%1» i el servidor «%2»</translation>
    </message>
    <message>
        <source>Los ajustes no se pueden tomar: %1</source>
        <translation>La configuració no es pot prendre: %1</translation>
    </message>
    <message>
        <source>En la cuenta de %1, ahora:</source>
        <translation>Al compte de %1, ara:</translation>
    </message>
    <message>
        <source>  systemctl --user disable --now lurn.service (como %1): la cara del servicio sustituye al Lurn de la sesión</source>
        <translation>  systemctl --user disable --now lurn.service (com a %1): la cara del servei substitueix el Lurn de la sessió</translation>
    </message>
    <message>
        <source>  borre %1/.pgpass (o su línea del servidor) y %1/.local/share/Lurn: el cliente no debe tener la clave del rol ni los registros</source>
        <translation>  esborreu %1/.pgpass (o la seva línia del servidor) i %1/.local/share/Lurn: el client no ha de tenir la contrasenya del rol ni els registres</translation>
    </message>
    <message>
        <source>--take-over se ejecuta como root.</source>
        <translation>--take-over s&apos;executa com a root.</translation>
    </message>
    <message>
        <source>No existe el usuario %1.</source>
        <translation>No existeix l&apos;usuari %1.</translation>
    </message>
    <message>
        <source>No se ha leído ninguna clave de la entrada estándar.</source>
        <translation>No s&apos;ha llegit cap contrasenya de l&apos;entrada estàndard.</translation>
    </message>
    <message>
        <source>Clave del operador guardada en %1.</source>
        <translation>Contrasenya de l&apos;operador desada a %1.</translation>
    </message>
    <message>
        <source>%1 no es un archivo corriente (¿un enlace?): no se toma.</source>
        <translation>%1 no és un fitxer normal (un enllaç?): no es pren.</translation>
    </message>
</context>
<context>
    <name>SessionRecord</name>
    <message>
        <source>En curso</source>
        <translation>En curs</translation>
    </message>
    <message>
        <source>Tiempo agotado</source>
        <translation>Temps esgotat</translation>
    </message>
    <message>
        <source>Parada</source>
        <translation>Aturada</translation>
    </message>
    <message>
        <source>Programa cerrado</source>
        <translation>Programa tancat</translation>
    </message>
    <message>
        <source>Interrumpida</source>
        <translation>Interrompuda</translation>
    </message>
</context>
<context>
    <name>StartDialog</name>
    <message>
        <source>Cancelar</source>
        <translation>Cancel·la</translation>
    </message>
    <message>
        <source>Iniciar %1</source>
        <translation>Inicia %1</translation>
    </message>
    <message>
        <source>Horas</source>
        <translation>Hores</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minuts</translation>
    </message>
    <message>
        <source>Segundos</source>
        <translation>Segons</translation>
    </message>
    <message>
        <source>Aviso minutos antes</source>
        <translation>Avís minuts abans</translation>
    </message>
    <message>
        <source>&amp;Horas</source>
        <translation>&amp;Hores</translation>
    </message>
    <message>
        <source>&amp;Minutos</source>
        <translation>&amp;Minuts</translation>
    </message>
    <message>
        <source>&amp;Segundos</source>
        <translation>&amp;Segons</translation>
    </message>
    <message>
        <source>Tarifa</source>
        <translation>Tarifa</translation>
    </message>
    <message>
        <source>&amp;Aviso (minutos antes)</source>
        <translation>&amp;Avís (minuts abans)</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Inicia</translation>
    </message>
    <message>
        <source>El tiempo no puede ser cero</source>
        <translation>El temps no pot ser zero</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Im&amp;porte</source>
        <translation>Im&amp;port</translation>
    </message>
    <message>
        <source>Importe no válido</source>
        <translation>Import no vàlid</translation>
    </message>
    <message>
        <source>El puesto no indica esta tarifa</source>
        <translation>El lloc no indica aquesta tarifa</translation>
    </message>
    <message>
        <source>= %1</source>
        <translation>= %1</translation>
    </message>
    <message>
        <source>Tarifa &amp;%1</source>
        <translation>Tarifa &amp;%1</translation>
    </message>
    <message>
        <source>Tarifa %1</source>
        <translation>Tarifa %1</translation>
    </message>
    <message>
        <source>%1 (%2/h)</source>
        <translation>%1 (%2/h)</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 h</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>El aviso (%1 min antes) debe ser más corto que la sesión</source>
        <translation>L&apos;avís (%1 min abans) ha de ser més curt que la sessió</translation>
    </message>
</context>
<context>
    <name>StationStatus</name>
    <message>
        <source>Libre</source>
        <translation>Lliure</translation>
    </message>
    <message>
        <source>En uso</source>
        <translation>En ús</translation>
    </message>
    <message>
        <source>Aviso</source>
        <translation>Avís</translation>
    </message>
    <message>
        <source>Tiempo agotado</source>
        <translation>Temps esgotat</translation>
    </message>
    <message>
        <source>Parado</source>
        <translation>Aturat</translation>
    </message>
    <message>
        <source>Sin conexión</source>
        <translation>Sense connexió</translation>
    </message>
    <message>
        <source>Desconocido</source>
        <translation>Desconegut</translation>
    </message>
    <message>
        <source>Esperando</source>
        <translation>Esperant</translation>
    </message>
    <message>
        <source>Libre · caducó</source>
        <translation>Lliure · caducat</translation>
    </message>
</context>
<context>
    <name>StationTotalsModel</name>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Puesto</source>
        <translation>Lloc</translation>
    </message>
    <message>
        <source>Sesiones</source>
        <translation>Sessions</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minuts</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Parte</source>
        <translation>Part</translation>
    </message>
</context>
<context>
    <name>TakingsChart</name>
    <message>
        <source>Recaudación por día</source>
        <translation>Recaptació per dia</translation>
    </message>
    <message>
        <source>Recaudación por mes</source>
        <translation>Recaptació per mes</translation>
    </message>
</context>
<context>
    <name>TfmAviso</name>
    <message>
        <source>Aviso</source>
        <translation>Avís</translation>
    </message>
    <message>
        <source>Queda/n</source>
        <translation>Queda/en</translation>
    </message>
    <message>
        <source>Avisa al administrador</source>
        <translation>Avisa l&apos;encarregat</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>D&apos;acord</translation>
    </message>
</context>
<context>
    <name>TfmDemanaClau</name>
    <message>
        <source>Clave</source>
        <translation>Clau</translation>
    </message>
    <message>
        <source>Clave de acceso :</source>
        <translation>Clau d&apos;accés:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>D&apos;acord</translation>
    </message>
    <message>
        <source>Clave de acceso</source>
        <translation>Clau d&apos;accés</translation>
    </message>
    <message>
        <source>Lurn está bloqueado: escriba la clave para volver</source>
        <translation>Lurn està bloquejat: escriviu la clau per tornar-hi</translation>
    </message>
</context>
<context>
    <name>TfmFer</name>
    <message>
        <source>Número inválido</source>
        <translation>Nombre no vàlid</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Fora de límits</translation>
    </message>
    <message>
        <source>Las claves no coinciden</source>
        <translation>Les claus no coincideixen</translation>
    </message>
    <message>
        <source>Clave no admitida</source>
        <translation>Clau no admesa</translation>
    </message>
    <message>
        <source>Queda/n %1 minutos</source>
        <translation>Queda/en %1 minuts</translation>
    </message>
    <message>
        <source>Añadir</source>
        <translation>Afegeix</translation>
    </message>
    <message>
        <source>Eliminar</source>
        <translation>Elimina</translation>
    </message>
    <message>
        <source>&amp;Iniciar</source>
        <translation>&amp;Inicia</translation>
    </message>
    <message>
        <source>&amp;Parar</source>
        <translation>&amp;Atura</translation>
    </message>
    <message>
        <source>Ver tiempo</source>
        <translation>Mostra</translation>
    </message>
    <message>
        <source>Tarifa (pts/hora):</source>
        <translation>Tarifa (pts/hora):</translation>
    </message>
    <message>
        <source>Tarifa 1</source>
        <translation>Tarifa 1</translation>
    </message>
    <message>
        <source>Tarifa 2</source>
        <translation>Tarifa 2</translation>
    </message>
    <message>
        <source>Lleva gastado :</source>
        <translation>Porta gastat:</translation>
    </message>
    <message>
        <source>&amp;Continuar</source>
        <translation>&amp;Continua</translation>
    </message>
    <message>
        <source>Programas a terminar :</source>
        <translation>Programes a tancar:</translation>
    </message>
    <message>
        <source>Cuenta atrás :</source>
        <translation>Compte enrere:</translation>
    </message>
    <message>
        <source>Horas</source>
        <translation>Hores</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minuts</translation>
    </message>
    <message>
        <source>Segundos</source>
        <translation>Segons</translation>
    </message>
    <message>
        <source>Avisar </source>
        <translation>Avisa </translation>
    </message>
    <message>
        <source>minutos antes</source>
        <translation>minuts abans</translation>
    </message>
    <message>
        <source>(0 si no hay que avisar)</source>
        <translation>(0 si no cal avisar)</translation>
    </message>
    <message>
        <source>que queda</source>
        <translation>el temps</translation>
    </message>
    <message>
        <source>Para añadir tiempo</source>
        <translation>Per afegir temps,</translation>
    </message>
    <message>
        <source>ampliar estas cifras</source>
        <translation>augmenta les xifres</translation>
    </message>
    <message>
        <source>y darle al tabulador</source>
        <translation>i prem Tab</translation>
    </message>
    <message>
        <source>Clave :</source>
        <translation>Clau:</translation>
    </message>
    <message>
        <source>Repetir clave :</source>
        <translation>Repeteix la clau:</translation>
    </message>
    <message>
        <source>Hecho con cariño por</source>
        <translation>Fet amb estima per</translation>
    </message>
    <message>
        <source>los de Lurn</source>
        <translation>la gent de Lurn</translation>
    </message>
    <message>
        <source>Versión 1.0</source>
        <translation>Versió 1.0</translation>
    </message>
    <message>
        <source>Dudas y avisos:</source>
        <translation>Dubtes i avisos:</translation>
    </message>
    <message>
        <source>(responde en días)</source>
        <translation>(respon en dies)</translation>
    </message>
    <message>
        <source>Registro</source>
        <translation>Registre</translation>
    </message>
    <message>
        <source>Registro de sesiones (Ctrl+R)</source>
        <translation>Registre de sessions (Ctrl+R)</translation>
    </message>
    <message>
        <source>no se puede leer su archivo</source>
        <translation>no se&apos;n pot llegir el fitxer</translation>
    </message>
    <message>
        <source>su archivo está vacío</source>
        <translation>el seu fitxer és buit</translation>
    </message>
    <message>
        <source>su archivo está incompleto o dañado</source>
        <translation>el seu fitxer és incomplet o malmès</translation>
    </message>
    <message>
        <source>La cuenta atrás que estaba en marcha se ha recuperado, pero el reloj del equipo va por detrás de la última vez que se guardó (¿pila agotada o corte de luz?): el tiempo que el equipo estuvo apagado no se ha podido medir y no se ha contado. Compruebe la hora del equipo.</source>
        <translation>S&apos;ha recuperat el compte enrere que estava en marxa, però el rellotge de l&apos;equip va per darrere de l&apos;última vegada que es va desar (pila esgotada o tall de llum?): el temps que l&apos;equip ha estat apagat no s&apos;ha pogut mesurar i no s&apos;ha comptat. Comproveu l&apos;hora de l&apos;equip.</translation>
    </message>
    <message>
        <source>su archivo lleva una hora posterior a la actual (¿se ha cambiado la hora del equipo?)</source>
        <translation>el seu fitxer porta una hora posterior a l&apos;actual (s&apos;ha canviat l&apos;hora de l&apos;equip?)</translation>
    </message>
    <message>
        <source>La cuenta atrás que estaba en marcha no se ha podido recuperar: %1.</source>
        <translation>No s&apos;ha pogut recuperar el compte enrere que estava en marxa: %1.</translation>
    </message>
    <message>
        <source> El archivo se ha guardado aparte en «%1».</source>
        <translation> El fitxer s&apos;ha desat a part a «%1».</translation>
    </message>
    <message>
        <source>Programas a terminar</source>
        <translation>Programes a tancar</translation>
    </message>
    <message>
        <source>Programa que añadir a la lista</source>
        <translation>Programa que cal afegir a la llista</translation>
    </message>
    <message>
        <source>Minutos de aviso antes del final</source>
        <translation>Minuts d&apos;avís abans del final</translation>
    </message>
    <message>
        <source>Ver tiempo que queda</source>
        <translation>Mostra el temps que queda</translation>
    </message>
    <message>
        <source>Importe de la tarifa 1 (pts/hora)</source>
        <translation>Import de la tarifa 1 (pts/hora)</translation>
    </message>
    <message>
        <source>Importe de la tarifa 2 (pts/hora)</source>
        <translation>Import de la tarifa 2 (pts/hora)</translation>
    </message>
    <message>
        <source>Clave</source>
        <translation>Clau</translation>
    </message>
    <message>
        <source>Repetir clave</source>
        <translation>Repeteix la clau</translation>
    </message>
    <message>
        <source>Registro de sesiones</source>
        <translation>Registre de sessions</translation>
    </message>
    <message>
        <source>En la barra de tareas</source>
        <translation>A la barra de tasques</translation>
    </message>
    <message>
        <source>Lleva gastado</source>
        <translation>Porta gastat</translation>
    </message>
    <message>
        <source>Tarifa</source>
        <translation>Tarifa</translation>
    </message>
    <message>
        <source>La cuenta atrás que estaba en marcha se ha recuperado, pero el reloj del equipo va más de un día por delante de la última vez que se guardó (¿hora mal puesta o un corte de luz muy largo?): la cuenta atrás se ha dado por terminada y se cobra su duración completa. Compruebe la hora del equipo.</source>
        <translation>S&apos;ha recuperat el compte enrere que estava en marxa, però el rellotge de l&apos;equip va més d&apos;un dia per davant de l&apos;última vegada que es va desar (hora mal posada o un tall de llum molt llarg?): el compte enrere s&apos;ha donat per acabat i se&apos;n cobra la durada completa. Comproveu l&apos;hora de l&apos;equip.</translation>
    </message>
</context>
<context>
    <name>TicketDesk</name>
    <message>
        <source>El servidor no tiene tickets (versión 5): ejecute otra vez la preparación del servidor. %1</source>
        <translation>El servidor no té tiquets (versió 5): torneu a executar la preparació del servidor. %1</translation>
    </message>
    <message>
        <source>El usuario de la caja no puede vender ni leer tickets: %1</source>
        <translation>L&apos;usuari de la caixa no pot vendre ni llegir tiquets: %1</translation>
    </message>
    <message>
        <source>Error del servidor: %1</source>
        <translation>Error del servidor: %1</translation>
    </message>
    <message>
        <source>Sin conexión con el servidor: %1</source>
        <translation>Sense connexió amb el servidor: %1</translation>
    </message>
</context>
<context>
    <name>TicketsDialog</name>
    <message>
        <source>Usado</source>
        <translation>Usat</translation>
    </message>
    <message>
        <source>Caducado</source>
        <translation>Caducat</translation>
    </message>
    <message>
        <source>Vendido</source>
        <translation>Venut</translation>
    </message>
    <message>
        <source>Tickets</source>
        <translation>Tiquets</translation>
    </message>
    <message>
        <source>Minutos del ticket</source>
        <translation>Minuts del tiquet</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>&amp;Tiempo:</source>
        <translation>&amp;Temps:</translation>
    </message>
    <message>
        <source>&amp;Vender ticket</source>
        <translation>&amp;Vendre tiquet</translation>
    </message>
    <message>
        <source>Código del ticket</source>
        <translation>Codi del tiquet</translation>
    </message>
    <message>
        <source>&amp;Copiar código</source>
        <translation>&amp;Copiar el codi</translation>
    </message>
    <message>
        <source>Tickets de hoy</source>
        <translation>Tiquets d&apos;avui</translation>
    </message>
    <message>
        <source>Tiempo</source>
        <translation>Temps</translation>
    </message>
    <message>
        <source>Estado</source>
        <translation>Estat</translation>
    </message>
    <message>
        <source>Puesto</source>
        <translation>Lloc</translation>
    </message>
    <message>
        <source>Caduca / usado</source>
        <translation>Caduca / usat</translation>
    </message>
    <message>
        <source>&amp;Actualizar</source>
        <translation>&amp;Actualitza</translation>
    </message>
    <message>
        <source>%1 de tiempo; escríbalo como contraseña en la pantalla de entrada de un puesto. Vale una vez, hasta %2.</source>
        <translation>%1 de temps; escriviu-lo com a contrasenya a la pantalla d&apos;entrada d&apos;un lloc. Val una vegada, fins a %2.</translation>
    </message>
    <message>
        <source>Hoy: %1 sin usar, %2 usados, %3 caducados</source>
        <translation>Avui: %1 sense usar, %2 usats, %3 caducats</translation>
    </message>
</context>
<context>
    <name>WindowSourceChoice</name>
    <message>
        <source>Lo que responde en el bus de la sesión como extensión de GNOME Shell de Lurn no es la extensión instalada con Lurn (puede ser una copia del usuario, en ~/.local/share/gnome-shell/extensions, o de otro programa): al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Borre la copia del usuario, salga de la sesión y vuelva a entrar. Vea «GNOME Shell» en %1.</source>
        <translation>El que respon al bus de la sessió com a extensió del GNOME Shell de Lurn no és l&apos;extensió instal·lada amb Lurn (pot ser una còpia de l&apos;usuari, a ~/.local/share/gnome-shell/extensions, o d&apos;un altre programa): quan s&apos;acabi el temps només es tancaran els programes X11, no els programes Wayland nadius. Esborreu la còpia de l&apos;usuari, sortiu de la sessió i torneu-hi a entrar. Vegeu «GNOME Shell» a %1.</translation>
    </message>
    <message>
        <source>La extensión de GNOME Shell de Lurn instalada no es de esta versión de Lurn: al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Instale la misma versión de Lurn y de su extensión y vuelva a entrar en la sesión. Vea «GNOME Shell» en %1.</source>
        <translation>L&apos;extensió del GNOME Shell de Lurn instal·lada no és d&apos;aquesta versió de Lurn: quan s&apos;acabi el temps només es tancaran els programes X11, no els programes Wayland nadius. Instal·leu la mateixa versió de Lurn i de la seva extensió i torneu a entrar a la sessió. Vegeu «GNOME Shell» a %1.</translation>
    </message>
    <message>
        <source>En GNOME, Lurn solo puede cerrar los programas Wayland nativos con su extensión de GNOME Shell, que no está activa: al acabar el tiempo solo se cerrarán los programas X11. Actívela con «gnome-extensions enable %2» (GNOME 43 y 44) o «gnome-extensions enable lurn-windows-45@lurn» (GNOME 45 a 49) (si acaba de instalarse, salga antes de la sesión y vuelva a entrar) y abra Lurn de nuevo. Vea «GNOME Shell» en %1.</source>
        <translation>Al GNOME, Lurn només pot tancar els programes Wayland nadius amb la seva extensió del GNOME Shell, que no està activa: quan s&apos;acabi el temps només es tancaran els programes X11. Activeu-la amb «gnome-extensions enable %2» (GNOME 43 i 44) o «gnome-extensions enable lurn-windows-45@lurn» (GNOME 45 a 49) (si s&apos;acaba d&apos;instal·lar, abans sortiu de la sessió i torneu-hi a entrar) i torneu a obrir Lurn. Vegeu «GNOME Shell» a %1.</translation>
    </message>
    <message>
        <source>KWin no concede a Lurn la lista de ventanas: al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Inicie Lurn desde su entrada instalada (lurn.desktop con X-KDE-Wayland-Interfaces). Vea «Wayland desktops» en %1.</source>
        <translation>El KWin no dona a Lurn la llista de finestres: quan s&apos;acabi el temps només es tancaran els programes X11, no els programes Wayland nadius. Inicieu Lurn des de la seva entrada instal·lada (lurn.desktop amb X-KDE-Wayland-Interfaces). Vegeu «Wayland desktops» a %1.</translation>
    </message>
    <message>
        <source>Este escritorio Wayland no deja a Lurn ver las ventanas de los demás programas: al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Vea «Wayland desktops» en %1.</source>
        <translation>Aquest escriptori Wayland no deixa que Lurn vegi les finestres dels altres programes: quan s&apos;acabi el temps només es tancaran els programes X11, no els programes Wayland nadius. Vegeu «Wayland desktops» a %1.</translation>
    </message>
</context>
<context>
    <name>WindowSources</name>
    <message>
        <source>Lurn no ha podido abrir la lista de ventanas del escritorio: al acabar el tiempo solo se cerrarán los programas X11. Vea «Wayland desktops» en %1.</source>
        <translation>Lurn no ha pogut obrir la llista de finestres de l&apos;escriptori: quan s&apos;acabi el temps només es tancaran els programes X11. Vegeu «Wayland desktops» a %1.</translation>
    </message>
</context>
</TS>
