#!/usr/bin/env bash
# lurnd ends the customer's desktop session on time without the session's
# help, in a Debian 13 container booted with systemd as PID 1 (run by CTest
# under tests/with-postgres.sh, as root):
#   1. a customer's login with a process that ignores SIGTERM and a service
#      in the customer's systemd --user; the counter starts the time through
#      the café's server (the private PostgreSQL's socket bound in); a new
#      start in the grace keeps the session, and its end takes it: after the
#      end and the grace every process of the customer is gone, the session
#      is recorded ended by the service on the server, and the station's
#      row says so;
#   2. lurnd killed (kill -9) mid-session: systemd starts it again, it takes
#      the countdown up (same session, same price) and ends the session on
#      time;
#      killed in the grace, the restarted service ends the session all the
#      same;
#   3. the container rebooted mid-session (`systemctl reboot`, booted again
#      on the same disk): the countdown is taken up and the customer, logged
#      in again, is ended on time;
#   4. with an operator's login beside: as the customer, the face's unit
#      stopped and masked, each method of org.lurn.Station1 with a wrong
#      password, the service's bus name, its files, a signal to it: nothing
#      granted, nothing readable; the session ends on time, the operator's
#      login stays.
# lurnd is the Debian 13 build (build/debian13, made here if needed), put in
# with its unit and bus policy as the package puts them. Exits 77 (skipped)
# when not root, without systemd-nspawn, or without the Debian 13 system.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=enforcement
# shellcheck source=check-common.sh
. "$here/check-common.sh"
build_debian13 lurnd
lurnd=$tree/build/debian13/src/lurnd
as_customer() { inside --user customer "XDG_RUNTIME_DIR=/run/user/$customer_uid" -- "$@"; }

boot() {
    local out
    t=$EPOCHREALTIME
    out=$("$here/boot.sh" "$@" --bind-ro "$tree" --bind "$LURN_PG_HOST:/srv/lurn-postgres") ||
        fail "the container did not boot (boot.sh's message above)"
    eval "$out"
    report "boot" "$t"
}

# The café's server, with the station PC07's role.
make_cafe_server station_enforcement

# Long enough for the counter's start in the grace (an order through the
# server) on a loaded machine.
grace=12
boot
install -D -m 600 /dev/stdin "$STATION_STATE/root/etc/lurn/pgpass" <<<"*:*:$database:$role:clave-del-puesto"
service install "$lurnd" "[Tarifes]" "Tarifa1=600" "Tarifa2=1200" \
    "[Registro]" "Puesto=PC07" "Servidor=postgresql://$role@/$database?host=/srv/lurn-postgres" \
    "[Servicio]" "Gracia=$grace" "Clientes=customer" "Operadores=operator" ||
    fail "lurnd cannot be installed and started"
"$here/users.sh" "$STATION_STATE" customer:cliente operator:operador
customer_uid=$(inside -- id -u customer)
# Where the face's unit lives when the package is installed; a stand-in for
# the face, which this container does not have: what counts is that the
# customer may stop and mask it.
install -D -m 644 /dev/stdin "$STATION_STATE/root/usr/lib/systemd/user/lurn.service" <<'UNIT'
[Unit]
Description=Stand-in for the station's face
[Service]
ExecStart=/bin/sleep infinity
UNIT

# The counter's start through the server, as the console issues it; done
# once the station has answered it (the service carries it out).
start() {
    local id answer
    id=$(server -c "INSERT INTO commands (station, kind, hours, minutes, seconds, second_rate, warn_minutes,
                    issued_by, expires_at)
                    VALUES ('PC07', 'start', 0, 0, $1, false, 0, 'lurn_counter', now() + interval '1 minute')
                    RETURNING id" | head -1) || fail "the counter cannot issue a start"
    answered() {
        answer=$(server -c "SELECT state || coalesce(' ' || nullif(answer, ''), '') FROM commands WHERE id = '$id'")
        [[ "$answer" != pending ]]
    }
    poll 30 answered || fail "the station did not answer the counter's start of $1 s"
    [[ "$answer" == "done" ]] || fail "the station refused the counter's start of $1 s: $answer"
}
# GetState's value of $1.
state_of() { service state | awk -F= -v key="$1" '$1 == key { print substr($0, length(key) + 2) }'; }
# A look that fails says nothing either way: it is asked again.
customer_left() {
    local out
    local tries=0
    until out=$(service left customer); do
        ((++tries < 50)) || fail "cannot look at the customer's processes"
        sleep 0.2
    done
    [[ -n "$out" ]]
}
countdown_over() { [[ "$(state_of running)" == false ]]; }
ended_in_journal() { inside -- journalctl -u lurnd --no-pager -o cat | grep -c "desktop session is over" || true; }
ends_logged_over() { (($(ended_in_journal) > $1)); }
# Whether the time (an EPOCHREALTIME) $1 has passed.
past() { awk -v now="$EPOCHREALTIME" -v t="$1" 'BEGIN { exit !(now > t) }'; }
taken_up() { [[ -n "$(state_of session_id 2>/dev/null)" ]]; }

# Waits for the end of the countdown (the state says so) and then for the
# customer's last process, and checks both came on time: the end within
# $slack s of $1 (its due time, as an EPOCHREALTIME), the customer's
# processes there all through the grace and gone within 3 s of it (plus
# $slack for a loaded machine).
slack=10
expect_end_on_time() {
    local due=$1 logins_before=$2 ended gone
    poll $((${due%.*} - ${EPOCHREALTIME%.*} + slack)) countdown_over || fail "the countdown did not end by its time"
    ended=$EPOCHREALTIME
    awk -v e="$ended" -v d="$due" -v s="$slack" 'BEGIN { exit !(e > d - 1.5 && e < d + s) }' ||
        fail "the countdown ended at $ended, due $due"
    local until=$((SECONDS + grace + 3 + slack))
    while customer_left; do
        ((SECONDS < until)) || fail "the customer's processes outlived the end and the grace: $(service left customer)"
        sleep 0.1
    done
    gone=$EPOCHREALTIME
    awk -v g="$gone" -v d="$due" -v grace="$grace" 'BEGIN { exit !(g > d + grace - 1) }' ||
        fail "the customer's session was ended at $gone, before the grace (due $due + $grace s)"
    echo "enforcement: the customer's last process went $(awk -v g="$gone" -v d="$due" -v grace="$grace" \
        'BEGIN { printf "%.1f", g - d - grace }') s after the end and the grace"
    poll 10 ends_logged_over "$logins_before" ||
        fail "lurnd did not log the end of the desktop session"
    # The grace, by lurnd's own clock in its journal: a loaded machine may
    # see the countdown's end late, the customer's processes already gone.
    local waited
    waited=$(inside -- journalctl -u lurnd --no-pager -o short-unix | awk '
        /the countdown ended; the customer.s desktop session ends/ { ended = $1 }
        /ending the desktop session of uid/ { if (ended != "") waited = $1 - ended }
        END { printf "%.1f", waited }')
    awk -v w="$waited" -v grace="$grace" 'BEGIN { exit !(w >= grace - 0.5) }' ||
        fail "the customer's session was ended ${waited} s after the countdown's end, before the grace of $grace s"
}
# When the running countdown of $1 s is due, by the state's elapsed time.
due_after_start() {
    # The time before the question: the answer's way back would move the due
    # time later and make an end look sooner than it was.
    local planned=$1 asked=$EPOCHREALTIME elapsed
    elapsed=$(state_of elapsed_ms)
    awk -v asked="$asked" -v p="$planned" -v e="$elapsed" 'BEGIN { printf "%.3f", asked - e / 1000 + p }'
}

# 1. A new start in the grace keeps the session.
service customer customer >/dev/null || fail "no customer's login"
journal_ends=$(ended_in_journal)
start 4
poll 15 countdown_over || fail "the 4 s countdown did not end"
start 16
due=$(due_after_start 16)
id=$(state_of session_id)
# The first end's grace is over before the second countdown's end: the
# session must still be there then.
poll 20 past "$(awk -v d="$due" 'BEGIN { printf "%.3f", d - 1 }')"
customer_left || fail "the session was ended although a new start came in the grace: $(inside -- loginctl list-sessions --no-pager)"
expect_end_on_time "$due" "$journal_ends"
echo "enforcement: a start in the grace kept the session, its end took it"
# On the server: the session ended at its time, its desktop ended by the
# service with nothing left, and the station's row says the time is up.
recorded() {
    [[ "$(server -c "SELECT end_reason, desktop_ended_at IS NOT NULL, desktop_all_gone FROM sessions
                     WHERE id = '$id'")" == "time_up|t|t" ]] &&
        [[ "$(server -c "SELECT state, session_id FROM stations WHERE station = 'PC07'")" == "ended|$id" ]]
}
poll 30 recorded || fail "the server does not say the session ended by the service: $(server -c \
    "SELECT end_reason, ended_at, desktop_ended_at, desktop_all_gone FROM sessions WHERE id = '$id'") / $(server -c \
    "SELECT state, session_id FROM stations WHERE station = 'PC07'")"
echo "enforcement: the server has the session ended by the service and the station's row ended"

# 2. lurnd killed mid-session.
service customer customer >/dev/null || fail "no customer's login"
journal_ends=$(ended_in_journal)
start 20
due=$(due_after_start 20)
id=$(state_of session_id)
rate=$(state_of rate_per_hour)
pid=$(inside -- systemctl show -p MainPID --value lurnd)
inside -- kill -9 "$pid"
restarted() {
    local now
    now=$(inside -- systemctl show -p MainPID --value lurnd)
    [[ "$now" != 0 && "$now" != "$pid" ]] && [[ -n "$(state_of session_id 2>/dev/null)" ]]
}
poll 30 restarted || fail "systemd did not start lurnd again after kill -9"
[[ "$(state_of session_id) $(state_of rate_per_hour) $(state_of running)" == "$id $rate true" ]] ||
    fail "the countdown was not taken up after kill -9: $(service state | paste -sd ' ')"
expect_end_on_time "$due" "$journal_ends"
echo "enforcement: after kill -9 the countdown was taken up and the session ended on time"

# lurnd killed in the grace: the restarted service finds the countdown over
# and still locked, and ends the session after a grace of its own.
service customer customer >/dev/null || fail "no customer's login"
journal_ends=$(ended_in_journal)
start 4
poll 15 countdown_over || fail "the 4 s countdown did not end"
pid=$(inside -- systemctl show -p MainPID --value lurnd)
inside -- kill -9 "$pid"
poll 30 restarted || fail "systemd did not start lurnd again after kill -9 in the grace"
customer_left || fail "the customer's session went with the kill, before the grace"
until=$((SECONDS + 2 * grace + 3 + slack))
while customer_left; do
    ((SECONDS < until)) || fail "the customer's processes outlived a kill -9 of lurnd in the grace"
    sleep 0.1
done
poll 10 ends_logged_over "$journal_ends" || fail "the restarted lurnd did not log the end of the session"
echo "enforcement: after kill -9 in the grace the restarted service ended the session"

# 3. The container rebooted mid-session.
service customer customer >/dev/null || fail "no customer's login"
start 30
id=$(state_of session_id)
rate=$(state_of rate_per_hour)
remaining=$(state_of remaining_seconds)
t=$EPOCHREALTIME
inside -- systemctl reboot || true
nspawn=$STATION_NSPAWN_PID
nspawn_gone() { [[ ! "$(awk '{ print $3 }' "/proc/$nspawn/stat" 2>/dev/null)" =~ ^[^ZX]$ ]]; }
poll 60 nspawn_gone || fail "the container did not go down for the reboot"
boot --again "$STATION_STATE"
poll 30 taken_up || fail "lurnd did not start after the reboot, or took no countdown up"
report "the reboot" "$t"
[[ "$(state_of session_id) $(state_of rate_per_hour) $(state_of running)" == "$id $rate true" ]] ||
    fail "the countdown was not taken up after the reboot: $(service state | paste -sd ' ')"
left=$(state_of remaining_seconds)
((left <= remaining)) || fail "the reboot gave time: $remaining s left before, $left s after"
journal_ends=$(ended_in_journal)
service customer customer >/dev/null || fail "no customer's login after the reboot"
due=$(due_after_start "$(state_of planned_seconds)")
expect_end_on_time "$due" "$journal_ends"
echo "enforcement: after a reboot the countdown was taken up and the session ended on time"

# 4. Attacks as the customer, then the end. Last: a bound on wrong passwords
# may hold the operator's next start back for a while.
t=$EPOCHREALTIME
service customer customer >/dev/null || fail "no customer's login"
"$here/session.sh" "$STATION_STATE" operator >/dev/null || fail "no operator's login"
as_customer systemctl --user start lurn.service || fail "the face's stand-in does not start"
report "the customer's and the operator's logins" "$t"
journal_ends=$(ended_in_journal)
start 20
due=$(due_after_start 20)
id=$(state_of session_id)
[[ -n "$id" && "$(state_of running)" == true ]] || fail "the start did not start a countdown"
as_customer systemctl --user stop lurn.service || fail "the customer cannot stop the face's unit"
as_customer systemctl --user mask lurn.service >/dev/null 2>&1 || fail "the customer cannot mask the face's unit"
call() { as_customer busctl --system call org.lurn.Station /org/lurn/Station org.lurn.Station1 "$@" 2>&1; }
refused() {
    local out
    if out=$(call "$@"); then
        [[ "$out" == "b false" ]] || fail "as the customer, $1 with a wrong password was granted: $out"
    fi
}
refused Start suuubu wrong 0 0 50 false 0
refused Stop s wrong
refused Unlock s wrong
# The methods other parts of the service add, where they are there.
methods=$(as_customer busctl --system introspect org.lurn.Station /org/lurn/Station org.lurn.Station1 2>/dev/null |
    awk '$2 == "method" { print $1 }')
[[ "$methods" != *.Continue* ]] || refused Continue suuubu wrong 0 0 50 false 0
[[ "$methods" != *.ChangeSettings* ]] || refused ChangeSettings sasiis wrong 1 firefox 0 0 nueva
! as_customer busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
    RequestName su org.lurn.Station 0 >/dev/null 2>&1 || fail "the customer owned org.lurn.Station"
for f in /etc/lurn/lurnd.conf /var/lib/lurn/countdown; do
    ! as_customer cat "$f" >/dev/null 2>&1 || fail "the customer reads $f"
done
for d in /etc/lurn /var/lib/lurn; do
    ! as_customer ls "$d" >/dev/null 2>&1 || fail "the customer lists $d"
done
! as_customer kill -9 "$(inside -- systemctl show -p MainPID --value lurnd)" 2>/dev/null ||
    fail "the customer killed lurnd"
[[ "$(state_of session_id) $(state_of planned_seconds) $(state_of running)" == "$id 20 true" ]] ||
    fail "the customer's attempts changed the countdown: $(service state | paste -sd ' ')"
expect_end_on_time "$due" "$journal_ends"
[[ -n "$(inside -- ps -o pid= -u operator)" ]] || fail "the operator's login was ended too"
echo "enforcement: attacks refused, the customer's session ended on time"

t=$EPOCHREALTIME
"$here/stop.sh" "$STATION_STATE" || fail "stop.sh failed"
STATION_STATE=
report "stop" "$t"
echo "enforcement: PASS"
