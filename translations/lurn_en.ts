<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>ChargeDialog</name>
    <message>
        <source>Cobrar y liberar %1</source>
        <translation>Charge and free %1</translation>
    </message>
    <message>
        <source>Cobrar %1</source>
        <translation>Charge %1</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>Motivo</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>&amp;Motivo:</source>
        <translation>&amp;Reason:</translation>
    </message>
    <message>
        <source>Coste de la sesión:</source>
        <translation>Session cost:</translation>
    </message>
    <message>
        <source>%1 (ya cobrado antes)</source>
        <translation>%1 (charged before)</translation>
    </message>
    <message>
        <source>Cobrado:</source>
        <translation>Charged:</translation>
    </message>
    <message>
        <source>&amp;Importe:</source>
        <translation>&amp;Amount:</translation>
    </message>
    <message>
        <source>Cobrar y liberar</source>
        <translation>Charge and free</translation>
    </message>
    <message>
        <source>Cobrar</source>
        <translation>Charge</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ChargeRules</name>
    <message>
        <source>El importe no puede ser negativo</source>
        <translation>The amount cannot be negative</translation>
    </message>
    <message>
        <source>Importe inválido: escriba un número entero</source>
        <translation>Invalid amount: type a whole number</translation>
    </message>
    <message>
        <source>Importe fuera de rango</source>
        <translation>Amount out of range</translation>
    </message>
    <message>
        <source>El importe no es el coste de la sesión: escriba el motivo</source>
        <translation>The amount is not the session&apos;s cost: type the reason</translation>
    </message>
    <message>
        <source>El motivo pasa de 500 caracteres</source>
        <translation>The reason is longer than 500 characters</translation>
    </message>
</context>
<context>
    <name>ChartModule</name>
    <message>
        <source>El gráfico no está disponible: </source>
        <translation>The chart is not available: </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>opción desconocida %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>Uso: lurn [--diagnose | --report | --console | --version | --help]
  --diagnose  muestra cómo llega Lurn a las ventanas de los otros programas en este escritorio
  --report    abre solo el informe de los registros de sesiones (sin cuenta atrás ni bloqueo)
  --console   abre «Sala», la vista en directo de todos los puestos para el mostrador
  --version   muestra la versión
</source>
        <translation>Usage: lurn [--diagnose | --report | --console | --version | --help]
  --diagnose  print how Lurn reaches other programs&apos; windows on this desktop
  --report    open the session records&apos; report alone (no countdown, no lock)
  --console   open &quot;Room&quot;, the counter&apos;s live view of every station
  --version   print the version
</translation>
    </message>
</context>
<context>
    <name>CommandLog</name>
    <message>
        <source>enviado</source>
        <translation>sent</translation>
    </message>
    <message>
        <source>no enviado: %1</source>
        <translation>not sent: %1</translation>
    </message>
    <message>
        <source>hecho</source>
        <translation>done</translation>
    </message>
    <message>
        <source>rechazado: %1</source>
        <translation>refused: %1</translation>
    </message>
    <message>
        <source>caducado</source>
        <translation>expired</translation>
    </message>
    <message>
        <source>Órdenes de hoy</source>
        <translation>Today&apos;s orders</translation>
    </message>
    <message>
        <source> (desde %1)</source>
        <translation> (from %1)</translation>
    </message>
</context>
<context>
    <name>ConsoleWindow</name>
    <message>
        <source>Sala</source>
        <translation>Room</translation>
    </message>
    <message>
        <source>Conectando con el servidor…</source>
        <translation>Connecting to the server…</translation>
    </message>
    <message>
        <source>Puestos</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>&amp;Iniciar…</source>
        <translation>&amp;Start…</translation>
    </message>
    <message>
        <source>Minutos a añadir</source>
        <translation>Minutes to add</translation>
    </message>
    <message>
        <source>minutos</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>Añadir &amp;tiempo</source>
        <translation>Add &amp;time</translation>
    </message>
    <message>
        <source>&amp;Parar</source>
        <translation>Sto&amp;p</translation>
    </message>
    <message>
        <source>&amp;Mensaje…</source>
        <translation>&amp;Message…</translation>
    </message>
    <message>
        <source>Caja de hoy: %1</source>
        <translation>Today&apos;s takings: %1</translation>
    </message>
    <message>
        <source>Conectado con el servidor.</source>
        <translation>Connected to the server.</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source>Minutos a añadir: %1</source>
        <translation>Minutes to add: %1</translation>
    </message>
    <message>
        <source>Caja de hoy: %1, sin datos dudosos</source>
        <translation>Today&apos;s takings: %1, doubtful data left out</translation>
    </message>
    <message>
        <source>Datos dudosos de: %1</source>
        <translation>Doubtful data from: %1</translation>
    </message>
    <message>
        <source>Tic&amp;kets…</source>
        <translation>Tic&amp;kets…</translation>
    </message>
    <message>
        <source>No se ha cobrado %1: %2</source>
        <translation>%1 was not charged: %2</translation>
    </message>
    <message>
        <source>Co&amp;brar…</source>
        <translation>C&amp;harge…</translation>
    </message>
    <message>
        <source>&amp;Liberar</source>
        <translation>&amp;Free</translation>
    </message>
    <message>
        <source>Cobrar &amp;y liberar…</source>
        <translation>Charge &amp;and free…</translation>
    </message>
    <message>
        <source>Caja de hoy: %1 · por cobrar: %2</source>
        <translation>Today&apos;s takings: %1 · to charge: %2</translation>
    </message>
    <message>
        <source>Cobrado hoy en la caja; por cobrar: puestos con el tiempo agotado o parados aún sin cobrar</source>
        <translation>Charged at the counter today; to charge: stations whose time is up or that were stopped, not charged yet</translation>
    </message>
    <message>
        <source>%1 no tiene ninguna sesión que cobrar</source>
        <translation>%1 has no session to charge</translation>
    </message>
    <message>
        <source>%1  Cobrar %2: %3 → cobrado</source>
        <translation>%1  Charge %2: %3 → charged</translation>
    </message>
    <message>
        <source>Iniciar &amp;sin límite…</source>
        <translation>Start &amp;open session…</translation>
    </message>
    <message>
        <source>No hay servidor configurado: ponga la dirección del servidor PostgreSQL con el botón «Servidor…» de esta ventana.</source>
        <translation>No server is set: enter the PostgreSQL server&apos;s address with this window&apos;s &quot;Server…&quot; button.</translation>
    </message>
    <message>
        <source>Detalles</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>M&amp;osaico</source>
        <translation>T&amp;iles</translation>
    </message>
    <message>
        <source>Ta&amp;bla</source>
        <translation>Ta&amp;ble</translation>
    </message>
    <message>
        <source>Buscar puesto</source>
        <translation>Find station</translation>
    </message>
    <message>
        <source>Lo que requiere &amp;atención primero</source>
        <translation>What needs &amp;attention first</translation>
    </message>
    <message>
        <source>Mostrar solo los puestos en este estado</source>
        <translation>Show only the stations in this state</translation>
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
        <translation>Sto&amp;p…</translation>
    </message>
    <message>
        <source>Ser&amp;vidor…</source>
        <translation>Ser&amp;ver…</translation>
    </message>
    <message>
        <source>Órdenes de hoy</source>
        <translation>Today&apos;s orders</translation>
    </message>
    <message>
        <source>Sin conexión</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Sin conexión con %1: el puesto no ha dado señales desde hace más de %2 s (apagado, sin red o sin Lurn). La orden esperará hasta un minuto a que vuelva.

¿Enviarla igualmente?</source>
        <translation>Offline: %1: the station has given no sign for more than %2 s (switched off, no network or no Lurn). The order will wait up to a minute for it to come back.

Send it anyway?</translation>
    </message>
    <message>
        <source>&amp;Enviar</source>
        <translation>&amp;Send</translation>
    </message>
    <message>
        <source>&amp;No enviar</source>
        <translation>&amp;Don&apos;t send</translation>
    </message>
    <message>
        <source>¿Parar la sesión de este puesto?</source>
        <translation>Stop this station&apos;s session?</translation>
    </message>
    <message>
        <source>¿Parar las sesiones de estos %1 puestos?</source>
        <translation>Stop the sessions of these %1 stations?</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>&amp;No parar</source>
        <translation>&amp;Don&apos;t stop</translation>
    </message>
    <message>
        <source>Parar y &amp;cobrar</source>
        <translation>Stop and c&amp;harge</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Mensaje a %1</source>
        <translation>Message to %1</translation>
    </message>
    <message>
        <source>Mensaje</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Enviar</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Texto que verá el cliente:</source>
        <translation>Text the customer will see:</translation>
    </message>
</context>
<context>
    <name>OpenStartDialog</name>
    <message>
        <source>Iniciar sin límite %1</source>
        <translation>Open session on %1</translation>
    </message>
    <message>
        <source>El tiempo cuenta hacia arriba hasta que se pare; se cobra el tiempo usado.</source>
        <translation>The time counts up until it is stopped; the time used is charged.</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>PaymentDesk</name>
    <message>
        <source>El servidor no tiene cobros (versión 5): ejecute otra vez la preparación del servidor. %1</source>
        <translation>The server keeps no payments (version 5): run the server set-up again. %1</translation>
    </message>
    <message>
        <source>El usuario de la caja no puede registrar cobros: %1</source>
        <translation>The counter&apos;s user may not record payments: %1</translation>
    </message>
    <message>
        <source>Error del servidor: %1</source>
        <translation>Server error: %1</translation>
    </message>
    <message>
        <source>Sin conexión con el servidor: %1</source>
        <translation>No connection to the server: %1</translation>
    </message>
</context>
<context>
    <name>RecordSending</name>
    <message>
        <source>No se pueden leer en este equipo los registros pendientes</source>
        <translation>The pending records cannot be read on this computer</translation>
    </message>
    <message>
        <source>No se puede apartar en este equipo un registro ilegible</source>
        <translation>An unreadable record cannot be set aside on this computer</translation>
    </message>
    <message>
        <source>No se puede apartar en este equipo un registro rechazado</source>
        <translation>A refused record cannot be set aside on this computer</translation>
    </message>
    <message>
        <source>Enviado, pero no se puede anotar en este equipo</source>
        <translation>Sent, but it cannot be noted on this computer</translation>
    </message>
</context>
<context>
    <name>RecordStore</name>
    <message>
        <source>El archivo no es un registro de Lurn; no se ha tocado.</source>
        <translation>The file is not a Lurn records file; it has been left untouched.</translation>
    </message>
    <message>
        <source>El registro es de una versión más nueva de Lurn; no se ha tocado.</source>
        <translation>The records come from a newer Lurn; they have been left untouched.</translation>
    </message>
    <message>
        <source>No se pudo guardar el registro (¿disco lleno?); se reintentará.</source>
        <translation>The records could not be saved (disk full?); Lurn will try again.</translation>
    </message>
    <message>
        <source>La dirección del servidor no es válida.</source>
        <translation>The server address is not valid.</translation>
    </message>
    <message>
        <source>No se puede conectar con el servidor.</source>
        <translation>Cannot connect to the server.</translation>
    </message>
    <message>
        <source>El servidor rechaza la conexión: usuario o contraseña incorrectos (la contraseña va en ~/.pgpass o en PGPASSWORD).</source>
        <translation>The server refuses the connection: wrong user or password (the password goes in ~/.pgpass or in PGPASSWORD).</translation>
    </message>
    <message>
        <source>La base de datos no existe en el servidor.</source>
        <translation>The database does not exist on the server.</translation>
    </message>
    <message>
        <source>El usuario no tiene permiso para crear o escribir la tabla sessions.</source>
        <translation>The user may not create or write the table sessions.</translation>
    </message>
    <message>
        <source>Error en el registro.</source>
        <translation>Records error.</translation>
    </message>
    <message>
        <source>No se puede abrir el archivo de registros por ahora (bloqueado, ocupado o sin recursos); se reintentará.</source>
        <translation>The records file cannot be opened just now (locked, busy or out of resources); Lurn will try again.</translation>
    </message>
    <message>
        <source>El servidor rechaza este registro.</source>
        <translation>The server refuses this record.</translation>
    </message>
</context>
<context>
    <name>RecordsSettings</name>
    <message>
        <source>El nombre del puesto pasa de %1 caracteres.</source>
        <translation>The station&apos;s name is longer than %1 characters.</translation>
    </message>
    <message>
        <source>El nombre del puesto lleva caracteres que no se pueden mostrar.</source>
        <translation>The station&apos;s name holds characters that cannot be shown.</translation>
    </message>
</context>
<context>
    <name>RefusalWords</name>
    <message>
        <source>Ya hay una cuenta atrás en marcha</source>
        <translation>A countdown is running already</translation>
    </message>
    <message>
        <source>No hay cuenta atrás en marcha</source>
        <translation>No countdown is running</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source>Número inválido</source>
        <translation>Invalid number</translation>
    </message>
    <message>
        <source>Orden caducada</source>
        <translation>The order expired</translation>
    </message>
    <message>
        <source>Tipo de orden desconocido</source>
        <translation>Unknown kind of order</translation>
    </message>
    <message>
        <source>La tarifa del puesto no es válida</source>
        <translation>The station&apos;s rate is not valid</translation>
    </message>
    <message>
        <source>El aviso es más largo que el tiempo de la sesión</source>
        <translation>The warning is longer than the session</translation>
    </message>
    <message>
        <source>No hay sesión en el puesto</source>
        <translation>No session on the station</translation>
    </message>
    <message>
        <source>Una sesión sin límite no tiene tiempo que añadir</source>
        <translation>An open session has no time to add</translation>
    </message>
    <message>
        <source>La orden es para otro puesto</source>
        <translation>The order is for another station</translation>
    </message>
    <message>
        <source>No hay clave guardada en el puesto</source>
        <translation>No password is saved on the station</translation>
    </message>
    <message>
        <source>Falta la tarifa</source>
        <translation>The rate is missing</translation>
    </message>
    <message>
        <source>No se puede quitar más tiempo del que ya ha pasado</source>
        <translation>Cannot take away more time than has passed</translation>
    </message>
    <message>
        <source>El mensaje está vacío</source>
        <translation>The message is empty</translation>
    </message>
    <message>
        <source>El mensaje pasa de 500 caracteres</source>
        <translation>The message is longer than 500 characters</translation>
    </message>
    <message>
        <source>El puesto está ocupado con otra ventana</source>
        <translation>The station is busy with another window</translation>
    </message>
</context>
<context>
    <name>ReportData</name>
    <message>
        <source>Puesto,Inicio,Fin,Minutos,Tarifa por hora,Importe,Final</source>
        <translation>Station,Start,End,Minutes,Rate per hour,Amount,Ending</translation>
    </message>
</context>
<context>
    <name>ReportFigures</name>
    <message>
        <source>otros</source>
        <translation>others</translation>
    </message>
    <message>
        <source>el %1</source>
        <translation>on %1</translation>
    </message>
    <message>
        <source>del %1 al %2</source>
        <translation>from %1 to %2</translation>
    </message>
    <message>
        <source>No hay sesiones %1.</source>
        <translation>No sessions %1.</translation>
    </message>
    <message>
        <source>Hay sesiones %1, pero ninguna con importe.</source>
        <translation>There are sessions %1, but none with an amount.</translation>
    </message>
</context>
<context>
    <name>ReportLoader</name>
    <message>
        <source>Servidor %1 (todos los puestos): conectado.</source>
        <translation>Server %1 (every station): connected.</translation>
    </message>
    <message>
        <source>Aún no hay registros en este ordenador (%1).</source>
        <translation>No records on this computer yet (%1).</translation>
    </message>
    <message>
        <source>Registros de este ordenador: %1.</source>
        <translation>This computer&apos;s records: %1.</translation>
    </message>
    <message>
        <source>Se muestran solo los registros de este ordenador: %1.</source>
        <translation>Only this computer&apos;s records are shown: %1.</translation>
    </message>
    <message>
        <source>Conexión correcta: la tabla sessions está lista (%1 puestos con registros).</source>
        <translation>Connection works: the table sessions is ready (%1 stations with records).</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <source>Puesto</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Inicio</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Fin</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>Tarifa/hora</source>
        <translation>Rate/hour</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>Final</source>
        <translation>Ending</translation>
    </message>
    <message>
        <source>El puesto escribió valores fuera de rango (%1): la sesión no se suma en los totales.</source>
        <translation>The station wrote values out of range (%1): the session is not added to the totals.</translation>
    </message>
    <message>
        <source>dudoso</source>
        <translation>doubtful</translation>
    </message>
    <message>
        <source>%1 (dudoso)</source>
        <translation>%1 (doubtful)</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Registro</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>Exportadas %1 sesiones a %2.</source>
        <translation>%1 sessions exported to %2.</translation>
    </message>
    <message>
        <source>No se pudo exportar a %1: %2</source>
        <translation>Could not export to %1: %2</translation>
    </message>
    <message>
        <source>Todos</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Origen de los registros</source>
        <translation>Where the records come from</translation>
    </message>
    <message>
        <source>vacío: solo este ordenador; p. ej. postgresql://lurn@caja.local/cafe</source>
        <translation>empty: this computer only; e.g. postgresql://lurn@caja.local/cafe</translation>
    </message>
    <message>
        <source>Ajustes del registro</source>
        <translation>Records settings</translation>
    </message>
    <message>
        <source>Servidor</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Cargando…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>Total: %1 sesiones, %2 minutos, importe %3.</source>
        <translation>Total: %1 sessions, %2 minutes, amount %3.</translation>
    </message>
    <message>
        <source>Este puesto guarda sus registros en %1.</source>
        <translation>This station keeps its records in %1.</translation>
    </message>
    <message>
        <source>Servidor %1: conectando…</source>
        <translation>Server %1: connecting…</translation>
    </message>
    <message>
        <source>Servidor %1: conectado.</source>
        <translation>Server %1: connected.</translation>
    </message>
    <message>
        <source>Servidor %1: sin conexión. %2</source>
        <translation>Server %1: not connected. %2</translation>
    </message>
    <message>
        <source>%1 registros pendientes de enviar.</source>
        <translation>%1 records waiting to be sent.</translation>
    </message>
    <message>
        <source>%1 registros de este ordenador pendientes de enviar.</source>
        <translation>%1 records of this computer waiting to be sent.</translation>
    </message>
    <message>
        <source>Exportar CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Exportando…</source>
        <translation>Exporting…</translation>
    </message>
    <message>
        <source>Sin servidor: los registros se quedan en este ordenador.</source>
        <translation>No server: the records stay on this computer.</translation>
    </message>
    <message>
        <source>Probando la conexión…</source>
        <translation>Testing the connection…</translation>
    </message>
    <message>
        <source>No se ha guardado. </source>
        <translation>Not saved. </translation>
    </message>
    <message>
        <source>No se ha guardado: %1</source>
        <translation>Not saved: %1</translation>
    </message>
    <message>
        <source>Guardado en Lurn.conf.</source>
        <translation>Saved in Lurn.conf.</translation>
    </message>
    <message>
        <source>El del escritorio</source>
        <translation>The desktop&apos;s</translation>
    </message>
    <message>
        <source>(al volver a abrir Lurn)</source>
        <translation>(when Lurn is next opened)</translation>
    </message>
    <message>
        <source>Idioma</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Desde el día</source>
        <translation>From day</translation>
    </message>
    <message>
        <source>Hasta el día</source>
        <translation>To day</translation>
    </message>
    <message>
        <source>Puesto que mostrar</source>
        <translation>Station to show</translation>
    </message>
    <message>
        <source>Sesiones</source>
        <translation>Sessions</translation>
    </message>
    <message>
        <source>Nombre de este puesto</source>
        <translation>This station&apos;s name</translation>
    </message>
    <message>
        <source>%1 registros apartados: %2</source>
        <translation>%1 records set aside: %2</translation>
    </message>
    <message>
        <source>Sala: sin conexión. %1</source>
        <translation>Room: not connected. %1</translation>
    </message>
    <message>
        <source>Sala: conectado, con un problema: %1</source>
        <translation>Room: connected, with a problem: %1</translation>
    </message>
    <message>
        <source>Sala: conectado.</source>
        <translation>Room: connected.</translation>
    </message>
    <message>
        <source> %1 con datos dudosos, sin sumar.</source>
        <translation> %1 with doubtful data, not added.</translation>
    </message>
    <message>
        <source>  Tickets: %1 vendidos, %2 usados, %3 caducados.</source>
        <translation>  Tickets: %1 sold, %2 used, %3 lapsed.</translation>
    </message>
    <message>
        <source>  Cobrado: %1; por cobrar: %2.</source>
        <translation>  Charged: %1; to charge: %2.</translation>
    </message>
    <message>
        <source>&amp;Hoy</source>
        <translation>&amp;Today</translation>
    </message>
    <message>
        <source>Este &amp;mes</source>
        <translation>This &amp;month</translation>
    </message>
    <message>
        <source>Este &amp;año</source>
        <translation>This &amp;year</translation>
    </message>
    <message>
        <source>&amp;Exportar CSV…</source>
        <translation>&amp;Export CSV…</translation>
    </message>
    <message>
        <source>Sa&amp;la…</source>
        <translation>&amp;Room…</translation>
    </message>
    <message>
        <source>&amp;Desde</source>
        <translation>&amp;From</translation>
    </message>
    <message>
        <source>Has&amp;ta</source>
        <translation>T&amp;o</translation>
    </message>
    <message>
        <source>P&amp;uesto</source>
        <translation>St&amp;ation</translation>
    </message>
    <message>
        <source>&amp;Probar conexión</source>
        <translation>Test &amp;connection</translation>
    </message>
    <message>
        <source>&amp;Guardar</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Nombre del puesto</source>
        <translation>Station &amp;name</translation>
    </message>
    <message>
        <source>&amp;Idioma</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>Ser&amp;vidor</source>
        <translation>Ser&amp;ver</translation>
    </message>
    <message>
        <source>Por puesto</source>
        <translation>Per station</translation>
    </message>
    <message>
        <source>&amp;Resumen</source>
        <translation>S&amp;ummary</translation>
    </message>
    <message>
        <source>&amp;Sesiones</source>
        <translation>Sess&amp;ions</translation>
    </message>
    <message>
        <source>&amp;Origen y ajustes</source>
        <translation>Source and settin&amp;gs</translation>
    </message>
</context>
<context>
    <name>RoomCommand</name>
    <message>
        <source>Iniciar %1: %2:%3:%4, Tarifa %5, aviso %6 min</source>
        <translation>Start %1: %2:%3:%4, Rate %5, warning %6 min</translation>
    </message>
    <message>
        <source>Añadir %1%2 min a %3</source>
        <translation>Add %1%2 min to %3</translation>
    </message>
    <message>
        <source>Parar %1</source>
        <translation>Stop %1</translation>
    </message>
    <message>
        <source>Mensaje a %1: «%2»</source>
        <translation>Message to %1: “%2”</translation>
    </message>
    <message>
        <source>Número inválido</source>
        <translation>Invalid number</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source>Liberar %1</source>
        <translation>Free %1</translation>
    </message>
    <message>
        <source>Iniciar sin límite %1: Tarifa %2</source>
        <translation>Open session on %1: Rate %2</translation>
    </message>
</context>
<context>
    <name>RoomModel</name>
    <message>
        <source>Puesto</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Estado</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Tiempo restante</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>Coste</source>
        <translation>Cost</translation>
    </message>
    <message>
        <source>Tarifa/hora</source>
        <translation>Rate/hour</translation>
    </message>
    <message>
        <source>Inicio</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Caja hoy</source>
        <translation>Takings today</translation>
    </message>
    <message>
        <source>dudoso</source>
        <translation>doubtful</translation>
    </message>
    <message>
        <source>%1 + dudoso</source>
        <translation>%1 + doubtful</translation>
    </message>
    <message>
        <source>Sesiones de hoy con un importe o un final fuera de rango: %1. No se suman en la caja.</source>
        <translation>Today&apos;s sessions with an amount or an end out of range: %1. They are not added to the takings.</translation>
    </message>
    <message>
        <source>El puesto escribió valores fuera de rango (%1): no se muestran ni se suman.</source>
        <translation>The station wrote values out of range (%1): they are neither shown nor added.</translation>
    </message>
    <message>
        <source>%1 · sin Lurn</source>
        <translation>%1 · no Lurn</translation>
    </message>
    <message>
        <source>Lurn no está abierto en la sesión del cliente (lo han cerrado o no ha arrancado). El tiempo sigue contando y la sesión acabará a su hora.</source>
        <translation>Lurn is not open in the customer&apos;s session (it was closed or did not start). The time still counts and the session will end on time.</translation>
    </message>
    <message>
        <source>%1 · cobrado</source>
        <translation>%1 · charged</translation>
    </message>
</context>
<context>
    <name>RoomOrder</name>
    <message>
        <source>hace menos de 1 min</source>
        <translation>less than 1 min ago</translation>
    </message>
    <message>
        <source>hace %1 min</source>
        <translation>%1 min ago</translation>
    </message>
    <message>
        <source>hace %1 h %2 min</source>
        <translation>%1 h %2 min ago</translation>
    </message>
    <message>
        <source>%1 usados</source>
        <translation>%1 used</translation>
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
        <translation>The server address is not valid: %1</translation>
    </message>
    <message>
        <source>Falta el controlador de PostgreSQL de Qt (libqt6sql6-psql)</source>
        <translation>Qt&apos;s PostgreSQL driver is missing (libqt6sql6-psql)</translation>
    </message>
    <message>
        <source>sin conexión con el servidor</source>
        <translation>no connection to the server</translation>
    </message>
    <message>
        <source>no se pudo guardar dentro de sus %1 s de validez; ya no se enviará</source>
        <translation>could not be stored within its %1 s of validity; it will not be sent</translation>
    </message>
    <message>
        <source>El rol de este PC no tiene permiso en el servidor.</source>
        <translation>This PC&apos;s role has no permission on the server.</translation>
    </message>
    <message>
        <source>El servidor aún no tiene las tablas de la sala: ningún puesto de esta versión se ha conectado todavía.</source>
        <translation>The server has no room tables yet: no station of this version has connected so far.</translation>
    </message>
    <message>
        <source>No se puede conectar con el servidor.</source>
        <translation>Cannot connect to the server.</translation>
    </message>
    <message>
        <source>El servidor no contesta a tiempo (¿una tabla bloqueada?).</source>
        <translation>The server does not answer in time (a locked table?).</translation>
    </message>
    <message>
        <source>Error del servidor.</source>
        <translation>Server error.</translation>
    </message>
</context>
<context>
    <name>ServerAddress</name>
    <message>
        <source>La dirección debe empezar por postgresql:// (por ejemplo postgresql://lurn@caja.local/cafe).</source>
        <translation>The address must begin with postgresql:// (for example postgresql://lurn@caja.local/cafe).</translation>
    </message>
    <message>
        <source>La contraseña no va en la dirección: póngala en ~/.pgpass o en PGPASSWORD.</source>
        <translation>The password does not go in the address: put it in ~/.pgpass or in PGPASSWORD.</translation>
    </message>
    <message>
        <source>El usuario de la dirección tiene un código % no válido.</source>
        <translation>The address&apos;s user holds an invalid % code.</translation>
    </message>
    <message>
        <source>Falta el ] de una dirección IPv6.</source>
        <translation>An IPv6 address lacks its ].</translation>
    </message>
    <message>
        <source>Sobra texto tras una dirección IPv6.</source>
        <translation>There is text left after an IPv6 address.</translation>
    </message>
    <message>
        <source>El servidor de la dirección tiene un código % no válido.</source>
        <translation>The address&apos;s server holds an invalid % code.</translation>
    </message>
    <message>
        <source>El puerto «%1» no es un número.</source>
        <translation>The port “%1” is not a number.</translation>
    </message>
    <message>
        <source>La base de datos de la dirección tiene un código % no válido.</source>
        <translation>The address&apos;s database holds an invalid % code.</translation>
    </message>
    <message>
        <source>El parámetro «%1» no tiene valor.</source>
        <translation>The parameter “%1” has no value.</translation>
    </message>
    <message>
        <source>El parámetro «%1» no es válido.</source>
        <translation>The parameter “%1” is not valid.</translation>
    </message>
    <message>
        <source>El parámetro «%1» no puede llevar «;».</source>
        <translation>The parameter “%1” cannot hold “;”.</translation>
    </message>
    <message>
        <source>La dirección no puede llevar «;».</source>
        <translation>The address cannot hold “;”.</translation>
    </message>
</context>
<context>
    <name>ServerDialog</name>
    <message>
        <source>Servidor</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>&amp;Servidor:</source>
        <translation>&amp;Server:</translation>
    </message>
    <message>
        <source>La dirección del servidor PostgreSQL del local, la misma que tienen los puestos.</source>
        <translation>The café&apos;s PostgreSQL server address, the same as the stations have.</translation>
    </message>
    <message>
        <source>La dirección no es válida: %1</source>
        <translation>The address is not valid: %1</translation>
    </message>
    <message>
        <source>No se pudo guardar: %1</source>
        <translation>Could not save: %1</translation>
    </message>
</context>
<context>
    <name>ServiceCommandLine</name>
    <message>
        <source>opción desconocida %1</source>
        <translation>unknown option %1</translation>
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
        <translation>Usage: lurnd [--take-over USER | --set-password | --version | --help]
The station&apos;s service: the countdown, the session records and the link with the counter, in the system&apos;s hands.
Without options it serves on the system bus as org.lurn.Station.
  --take-over USER     takes that user&apos;s Lurn settings and records over, once
  --set-password       sets the operator&apos;s password read from standard input
  --version            shows the version
  --help               shows this help
</translation>
    </message>
</context>
<context>
    <name>ServiceFace</name>
    <message>
        <source>Clave del operador</source>
        <translation>Operator&apos;s password</translation>
    </message>
    <message>
        <source>Clave del operador:</source>
        <translation>Operator&apos;s password:</translation>
    </message>
    <message>
        <source>La cuenta atrás la lleva el servicio del puesto</source>
        <translation>The countdown is kept by the station&apos;s service</translation>
    </message>
    <message>
        <source>El servicio del puesto no responde</source>
        <translation>The station&apos;s service does not answer</translation>
    </message>
</context>
<context>
    <name>ServiceTakeOver</name>
    <message>
        <source>La dirección del servidor no se puede leer: %1</source>
        <translation>The server&apos;s address cannot be read: %1</translation>
    </message>
    <message>
        <source>En %1 no hay ninguna clave para %2: póngala en %3 (modo 0600, de root).</source>
        <translation>%1 holds no password for %2: put it in %3 (mode 0600, owned by root).</translation>
    </message>
    <message>
        <source>No se puede escribir %1: %2</source>
        <translation>%1 cannot be written: %2</translation>
    </message>
    <message>
        <source>  la clave del rol %1 en el servidor (de %2)</source>
        <translation>  the password of the role %1 on the server (from %2)</translation>
    </message>
    <message>
        <source>  no hay registros en %1</source>
        <translation>  there are no records in %1</translation>
    </message>
    <message>
        <source>Los registros de %1 no se pueden tomar: %2</source>
        <translation>The records of %1 cannot be taken: %2</translation>
    </message>
    <message>
        <source>  los registros de %1</source>
        <translation>  the records of %1</translation>
    </message>
    <message>
        <source>Tomado de la cuenta de %1:</source>
        <translation>Taken from the account of %1:</translation>
    </message>
    <message>
        <source>  no hay ajustes en %1</source>
        <translation>  there are no settings in %1</translation>
    </message>
    <message>
        <source>  la lista de programas (%1), las tarifas (%2 y %3) y la clave del operador, en %4</source>
        <translation>  the list of programs (%1), the rates (%2 and %3) and the operator&apos;s password, into %4</translation>
    </message>
    <message>
        <source>  el puesto «%1» y el servidor «%2»</source>
        <translation>  the station “%1” and the server “%2”</translation>
    </message>
    <message>
        <source>Los ajustes no se pueden tomar: %1</source>
        <translation>The settings cannot be taken: %1</translation>
    </message>
    <message>
        <source>En la cuenta de %1, ahora:</source>
        <translation>In the account of %1, now:</translation>
    </message>
    <message>
        <source>  systemctl --user disable --now lurn.service (como %1): la cara del servicio sustituye al Lurn de la sesión</source>
        <translation>  systemctl --user disable --now lurn.service (as %1): the service&apos;s face replaces the session&apos;s Lurn</translation>
    </message>
    <message>
        <source>  borre %1/.pgpass (o su línea del servidor) y %1/.local/share/Lurn: el cliente no debe tener la clave del rol ni los registros</source>
        <translation>  remove %1/.pgpass (or its line for the server) and %1/.local/share/Lurn: the customer must hold neither the role&apos;s password nor the records</translation>
    </message>
    <message>
        <source>--take-over se ejecuta como root.</source>
        <translation>--take-over runs as root.</translation>
    </message>
    <message>
        <source>No existe el usuario %1.</source>
        <translation>There is no user %1.</translation>
    </message>
    <message>
        <source>No se ha leído ninguna clave de la entrada estándar.</source>
        <translation>No password was read from standard input.</translation>
    </message>
    <message>
        <source>Clave del operador guardada en %1.</source>
        <translation>The operator&apos;s password was saved in %1.</translation>
    </message>
    <message>
        <source>%1 no es un archivo corriente (¿un enlace?): no se toma.</source>
        <translation>%1 is not a plain file (a link?): it is not taken.</translation>
    </message>
</context>
<context>
    <name>SessionRecord</name>
    <message>
        <source>En curso</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>Tiempo agotado</source>
        <translation>Time up</translation>
    </message>
    <message>
        <source>Parada</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Programa cerrado</source>
        <translation>Program closed</translation>
    </message>
    <message>
        <source>Interrumpida</source>
        <translation>Interrupted</translation>
    </message>
</context>
<context>
    <name>StartDialog</name>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Iniciar %1</source>
        <translation>Start %1</translation>
    </message>
    <message>
        <source>Horas</source>
        <translation>Hours</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>Segundos</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>Aviso minutos antes</source>
        <translation>Warning minutes before</translation>
    </message>
    <message>
        <source>&amp;Horas</source>
        <translation>&amp;Hours</translation>
    </message>
    <message>
        <source>&amp;Minutos</source>
        <translation>&amp;Minutes</translation>
    </message>
    <message>
        <source>&amp;Segundos</source>
        <translation>&amp;Seconds</translation>
    </message>
    <message>
        <source>Tarifa</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>&amp;Aviso (minutos antes)</source>
        <translation>&amp;Warning (minutes before)</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>El tiempo no puede ser cero</source>
        <translation>The time cannot be zero</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>Im&amp;porte</source>
        <translation>Am&amp;ount</translation>
    </message>
    <message>
        <source>Importe no válido</source>
        <translation>Invalid amount</translation>
    </message>
    <message>
        <source>El puesto no indica esta tarifa</source>
        <translation>The station does not report this rate</translation>
    </message>
    <message>
        <source>= %1</source>
        <translation>= %1</translation>
    </message>
    <message>
        <source>Tarifa &amp;%1</source>
        <translation>Rate &amp;%1</translation>
    </message>
    <message>
        <source>Tarifa %1</source>
        <translation>Rate %1</translation>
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
        <translation>The warning (%1 min before) must be shorter than the session</translation>
    </message>
</context>
<context>
    <name>StationStatus</name>
    <message>
        <source>Libre</source>
        <translation>Free</translation>
    </message>
    <message>
        <source>En uso</source>
        <translation>In use</translation>
    </message>
    <message>
        <source>Aviso</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Tiempo agotado</source>
        <translation>Time up</translation>
    </message>
    <message>
        <source>Parado</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Sin conexión</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>Desconocido</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Esperando</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>Libre · caducó</source>
        <translation>Free · lapsed</translation>
    </message>
</context>
<context>
    <name>StationTotalsModel</name>
    <message>
        <source>%1 %</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Puesto</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Sesiones</source>
        <translation>Sessions</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>Importe</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>Parte</source>
        <translation>Share</translation>
    </message>
</context>
<context>
    <name>TakingsChart</name>
    <message>
        <source>Recaudación por día</source>
        <translation>Takings per day</translation>
    </message>
    <message>
        <source>Recaudación por mes</source>
        <translation>Takings per month</translation>
    </message>
</context>
<context>
    <name>TfmAviso</name>
    <message>
        <source>Aviso</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>Queda/n</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>Avisa al administrador</source>
        <translation>Call the attendant</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TfmDemanaClau</name>
    <message>
        <source>Clave</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>Clave de acceso :</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Clave de acceso</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Lurn está bloqueado: escriba la clave para volver</source>
        <translation>Lurn is locked: type the password to go back</translation>
    </message>
</context>
<context>
    <name>TfmFer</name>
    <message>
        <source>Número inválido</source>
        <translation>Invalid number</translation>
    </message>
    <message>
        <source>Fuera de rango</source>
        <translation>Out of range</translation>
    </message>
    <message>
        <source>Las claves no coinciden</source>
        <translation>The passwords do not match</translation>
    </message>
    <message>
        <source>Clave no admitida</source>
        <translation>Password not accepted</translation>
    </message>
    <message>
        <source>Queda/n %1 minutos</source>
        <translation>%1 minute(s) left</translation>
    </message>
    <message>
        <source>Añadir</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Eliminar</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>&amp;Iniciar</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>&amp;Parar</source>
        <translation>Sto&amp;p</translation>
    </message>
    <message>
        <source>Ver tiempo</source>
        <translation>Show time</translation>
    </message>
    <message>
        <source>Tarifa (pts/hora):</source>
        <translation>Rate (pts/hour):</translation>
    </message>
    <message>
        <source>Tarifa 1</source>
        <translation>Rate 1</translation>
    </message>
    <message>
        <source>Tarifa 2</source>
        <translation>Rate 2</translation>
    </message>
    <message>
        <source>Lleva gastado :</source>
        <translation>Spent so far:</translation>
    </message>
    <message>
        <source>&amp;Continuar</source>
        <translation>&amp;Continue</translation>
    </message>
    <message>
        <source>Programas a terminar :</source>
        <translation>Programs to end:</translation>
    </message>
    <message>
        <source>Cuenta atrás :</source>
        <translation>Countdown:</translation>
    </message>
    <message>
        <source>Horas</source>
        <translation>Hours</translation>
    </message>
    <message>
        <source>Minutos</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>Segundos</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>Avisar </source>
        <translation>Warn </translation>
    </message>
    <message>
        <source>minutos antes</source>
        <translation>min. before</translation>
    </message>
    <message>
        <source>(0 si no hay que avisar)</source>
        <translation>(0 for no warning)</translation>
    </message>
    <message>
        <source>que queda</source>
        <translation>left</translation>
    </message>
    <message>
        <source>Para añadir tiempo</source>
        <translation>To add time,</translation>
    </message>
    <message>
        <source>ampliar estas cifras</source>
        <translation>raise these figures</translation>
    </message>
    <message>
        <source>y darle al tabulador</source>
        <translation>and press Tab</translation>
    </message>
    <message>
        <source>Clave :</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Repetir clave :</source>
        <translation>Password again:</translation>
    </message>
    <message>
        <source>Hecho con cariño por</source>
        <translation>Made with love by</translation>
    </message>
    <message>
        <source>los de Lurn</source>
        <translation>the Lurn people</translation>
    </message>
    <message>
        <source>Versión 1.0</source>
        <translation>Version 1.0</translation>
    </message>
    <message>
        <source>Dudas y avisos:</source>
        <translation>Questions, reports:</translation>
    </message>
    <message>
        <source>(responde en días)</source>
        <translation>(answers in days)</translation>
    </message>
    <message>
        <source>Registro</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>Registro de sesiones (Ctrl+R)</source>
        <translation>Session records (Ctrl+R)</translation>
    </message>
    <message>
        <source>no se puede leer su archivo</source>
        <translation>its file cannot be read</translation>
    </message>
    <message>
        <source>su archivo está vacío</source>
        <translation>its file is empty</translation>
    </message>
    <message>
        <source>su archivo está incompleto o dañado</source>
        <translation>its file is incomplete or damaged</translation>
    </message>
    <message>
        <source>La cuenta atrás que estaba en marcha se ha recuperado, pero el reloj del equipo va por detrás de la última vez que se guardó (¿pila agotada o corte de luz?): el tiempo que el equipo estuvo apagado no se ha podido medir y no se ha contado. Compruebe la hora del equipo.</source>
        <translation>The countdown that was running has been taken up, but the computer&apos;s clock is behind the last time it was saved (a flat battery or a power cut?): the time the computer was off could not be measured and has not been counted. Check the computer&apos;s time.</translation>
    </message>
    <message>
        <source>su archivo lleva una hora posterior a la actual (¿se ha cambiado la hora del equipo?)</source>
        <translation>its file bears a time later than now (has the computer&apos;s time been changed?)</translation>
    </message>
    <message>
        <source>La cuenta atrás que estaba en marcha no se ha podido recuperar: %1.</source>
        <translation>The countdown that was running could not be taken up: %1.</translation>
    </message>
    <message>
        <source> El archivo se ha guardado aparte en «%1».</source>
        <translation> The file has been kept aside as “%1”.</translation>
    </message>
    <message>
        <source>Programas a terminar</source>
        <translation>Programs to end</translation>
    </message>
    <message>
        <source>Programa que añadir a la lista</source>
        <translation>Program to add to the list</translation>
    </message>
    <message>
        <source>Minutos de aviso antes del final</source>
        <translation>Minutes of warning before the end</translation>
    </message>
    <message>
        <source>Ver tiempo que queda</source>
        <translation>Show time left</translation>
    </message>
    <message>
        <source>Importe de la tarifa 1 (pts/hora)</source>
        <translation>Amount of rate 1 (pts/hour)</translation>
    </message>
    <message>
        <source>Importe de la tarifa 2 (pts/hora)</source>
        <translation>Amount of rate 2 (pts/hour)</translation>
    </message>
    <message>
        <source>Clave</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Repetir clave</source>
        <translation>Repeat password</translation>
    </message>
    <message>
        <source>Registro de sesiones</source>
        <translation>Session records</translation>
    </message>
    <message>
        <source>En la barra de tareas</source>
        <translation>In the task bar</translation>
    </message>
    <message>
        <source>Lleva gastado</source>
        <translation>Spent so far</translation>
    </message>
    <message>
        <source>Tarifa</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>La cuenta atrás que estaba en marcha se ha recuperado, pero el reloj del equipo va más de un día por delante de la última vez que se guardó (¿hora mal puesta o un corte de luz muy largo?): la cuenta atrás se ha dado por terminada y se cobra su duración completa. Compruebe la hora del equipo.</source>
        <translation>The countdown that was running has been taken up, but the computer&apos;s clock is more than a day ahead of the last time it was saved (a wrongly set time or a very long power cut?): the countdown has been ended and its full length is charged. Check the computer&apos;s time.</translation>
    </message>
</context>
<context>
    <name>TicketDesk</name>
    <message>
        <source>El servidor no tiene tickets (versión 5): ejecute otra vez la preparación del servidor. %1</source>
        <translation>The server has no tickets (version 5): run the server set-up again. %1</translation>
    </message>
    <message>
        <source>El usuario de la caja no puede vender ni leer tickets: %1</source>
        <translation>The counter&apos;s user may not sell or read tickets: %1</translation>
    </message>
    <message>
        <source>Error del servidor: %1</source>
        <translation>Server error: %1</translation>
    </message>
    <message>
        <source>Sin conexión con el servidor: %1</source>
        <translation>No connection to the server: %1</translation>
    </message>
</context>
<context>
    <name>TicketsDialog</name>
    <message>
        <source>Usado</source>
        <translation>Used</translation>
    </message>
    <message>
        <source>Caducado</source>
        <translation>Lapsed</translation>
    </message>
    <message>
        <source>Vendido</source>
        <translation>Sold</translation>
    </message>
    <message>
        <source>Tickets</source>
        <translation>Tickets</translation>
    </message>
    <message>
        <source>Minutos del ticket</source>
        <translation>Ticket&apos;s minutes</translation>
    </message>
    <message>
        <source> min</source>
        <translation> min</translation>
    </message>
    <message>
        <source>&amp;Tiempo:</source>
        <translation>&amp;Time:</translation>
    </message>
    <message>
        <source>&amp;Vender ticket</source>
        <translation>&amp;Sell ticket</translation>
    </message>
    <message>
        <source>Código del ticket</source>
        <translation>Ticket code</translation>
    </message>
    <message>
        <source>&amp;Copiar código</source>
        <translation>&amp;Copy code</translation>
    </message>
    <message>
        <source>Tickets de hoy</source>
        <translation>Today&apos;s tickets</translation>
    </message>
    <message>
        <source>Tiempo</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Estado</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Puesto</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Caduca / usado</source>
        <translation>Lapses / used</translation>
    </message>
    <message>
        <source>&amp;Actualizar</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>%1 de tiempo; escríbalo como contraseña en la pantalla de entrada de un puesto. Vale una vez, hasta %2.</source>
        <translation>%1 of time; type it as the password at a station&apos;s login screen. Valid once, until %2.</translation>
    </message>
    <message>
        <source>Hoy: %1 sin usar, %2 usados, %3 caducados</source>
        <translation>Today: %1 unused, %2 used, %3 lapsed</translation>
    </message>
</context>
<context>
    <name>WindowSourceChoice</name>
    <message>
        <source>Lo que responde en el bus de la sesión como extensión de GNOME Shell de Lurn no es la extensión instalada con Lurn (puede ser una copia del usuario, en ~/.local/share/gnome-shell/extensions, o de otro programa): al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Borre la copia del usuario, salga de la sesión y vuelva a entrar. Vea «GNOME Shell» en %1.</source>
        <translation>What answers on the session bus as Lurn&apos;s GNOME Shell extension is not the extension installed with Lurn (it may be a copy of the user&apos;s, in ~/.local/share/gnome-shell/extensions, or another program&apos;s): when the time is up only X11 programs will be closed, not native Wayland programs. Delete the user&apos;s copy, log out and log in again. See “GNOME Shell” in %1.</translation>
    </message>
    <message>
        <source>La extensión de GNOME Shell de Lurn instalada no es de esta versión de Lurn: al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Instale la misma versión de Lurn y de su extensión y vuelva a entrar en la sesión. Vea «GNOME Shell» en %1.</source>
        <translation>The installed GNOME Shell extension of Lurn is not of this version of Lurn: when the time is up only X11 programs will be closed, not native Wayland programs. Install the same version of Lurn and of its extension and log in again. See “GNOME Shell” in %1.</translation>
    </message>
    <message>
        <source>En GNOME, Lurn solo puede cerrar los programas Wayland nativos con su extensión de GNOME Shell, que no está activa: al acabar el tiempo solo se cerrarán los programas X11. Actívela con «gnome-extensions enable %2» (GNOME 43 y 44) o «gnome-extensions enable lurn-windows-45@lurn» (GNOME 45 a 49) (si acaba de instalarse, salga antes de la sesión y vuelva a entrar) y abra Lurn de nuevo. Vea «GNOME Shell» en %1.</source>
        <translation>On GNOME, Lurn can close native Wayland programs only with its GNOME Shell extension, which is not active: when the time is up only X11 programs will be closed. Turn it on with “gnome-extensions enable %2” (GNOME 43 and 44) or “gnome-extensions enable lurn-windows-45@lurn” (GNOME 45 to 49) (if it has just been installed, log out and in again first) and open Lurn again. See “GNOME Shell” in %1.</translation>
    </message>
    <message>
        <source>KWin no concede a Lurn la lista de ventanas: al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Inicie Lurn desde su entrada instalada (lurn.desktop con X-KDE-Wayland-Interfaces). Vea «Wayland desktops» en %1.</source>
        <translation>KWin does not give Lurn the list of windows: when the time is up only X11 programs will be closed, not native Wayland programs. Start Lurn from its installed entry (lurn.desktop with X-KDE-Wayland-Interfaces). See “Wayland desktops” in %1.</translation>
    </message>
    <message>
        <source>Este escritorio Wayland no deja a Lurn ver las ventanas de los demás programas: al acabar el tiempo solo se cerrarán los programas X11, no los programas Wayland nativos. Vea «Wayland desktops» en %1.</source>
        <translation>This Wayland desktop does not let Lurn see the other programs&apos; windows: when the time is up only X11 programs will be closed, not native Wayland programs. See “Wayland desktops” in %1.</translation>
    </message>
</context>
<context>
    <name>WindowSources</name>
    <message>
        <source>Lurn no ha podido abrir la lista de ventanas del escritorio: al acabar el tiempo solo se cerrarán los programas X11. Vea «Wayland desktops» en %1.</source>
        <translation>Lurn could not open the desktop&apos;s list of windows: when the time is up only X11 programs will be closed. See “Wayland desktops” in %1.</translation>
    </message>
</context>
</TS>
