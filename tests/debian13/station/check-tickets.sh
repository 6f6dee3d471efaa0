#!/usr/bin/env bash
# The login screen is the "Libre" screen, with the café's server behind it, in
# a Debian 13 container booted with systemd as PID 1 (run by CTest under
# tests/with-postgres.sh, as root; the private PostgreSQL's socket bound in):
#   1. tickets through LightDM's PAM stack (pamtester): a made-up code and a
#      lapsed one are refused with the service's words; through GDM's and
#      SDDM's stacks with Lurn's lines, a good code once; 1000 random codes
#      through the checker are all refused, and past a few a minute refused
#      without being looked up, a real code among them too;
#   2. the greeter on Xvfb driven by xdotool: a ticket of 20 s typed as the
#      password logs the customer in (logind lists the session), the counter
#      sees the station wait for the login and then count, the ticket is
#      spent; at the end and the grace every customer process is gone, the
#      greeter is back and the station's row says "idle" (Libre); the same
#      code again lets nobody in;
#   3. the counter's start of 30 s: the station waits for the customer, the
#      login with the account's password works, the time counts from it, and
#      the face started by the session shows the time on the task bar; at the
#      end and the grace the session is gone, the greeter back and the row
#      idle;
#   4. the counter's stop ends the customer's session after the grace, and
#      "Liberar" (free) at once; the row is idle after each.
# lurnd and lurn-login-check are the Debian 13 build (build/debian13, made
# here if needed), put in as the package puts them; lurn-station-setup puts
# the PAM lines in. Exits 77 (skipped) when not root, without systemd-nspawn,
# or without the Debian 13 system.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=tickets
# shellcheck source=check-common.sh
. "$here/check-common.sh"
build_debian13 lurnd lurn-login-check lurn
lightdm() { "$here/lightdm.sh" "$STATION_STATE" "$@"; }

# The café's server, with the station PC07's role.
make_cafe_server station_tickets
# A ticket as the counter sells it: its code.
sell() { server -c "SET ROLE lurn_counter" -c "SELECT lurn_sell_ticket($1, interval '$2')" | tail -n1; }
row() { server -c "SELECT state FROM stations WHERE station = 'PC07'"; }

t=$EPOCHREALTIME
out=$("$here/boot.sh" --bind-ro "$tree" --bind "$LURN_PG_HOST:/srv/lurn-postgres") ||
    fail "the container did not boot (boot.sh's message above)"
eval "$out"
report "boot" "$t"
root=$STATION_STATE/root
grace=5
install -D -m 600 /dev/stdin "$root/etc/lurn/pgpass" <<<"*:*:$database:$role:clave-del-puesto"
service install "$tree/build/debian13/src/lurnd" "[Tarifes]" "Tarifa1=600" "Tarifa2=1200" \
    "[Registro]" "Puesto=PC07" "Servidor=postgresql://$role@/$database?host=/srv/lurn-postgres" \
    "[Servicio]" "Espera=300" "Gracia=$grace" ||
    fail "lurnd cannot be installed and started"
"$here/users.sh" "$STATION_STATE" customer:cliente operator:operador
setup_login_screen
# The face, as the package installs it: the program, its user unit and its
# autostart entry. openbox, the test's desktop, runs no XDG autostart entry
# by itself (that needs PyXDG): its own autostart script runs the entry's
# command as a desktop that honours XDG autostart would.
install -D -m 755 "$tree/build/debian13/src/lurn" "$root/usr/bin/lurn"
for unit in lurn.service:usr/lib/systemd/user/lurn.service lurn-autostart.desktop:etc/xdg/autostart/lurn.desktop; do
    install -d -m 755 "$root/$(dirname "${unit#*:}")"
    sed -e 's|@LURN_EXECUTABLE@|/usr/bin/lurn|' -e 's|@LURN_README@|/usr/share/doc/lurn/README.md|' \
        "$tree/data/${unit%%:*}.in" >"$root/${unit#*:}"
done
# shellcheck disable=SC2016 # the session's shell expands it
echo 'eval "$(sed -n "s/^Exec=//p" /etc/xdg/autostart/lurn.desktop)" &' >>"$root/etc/xdg/openbox/autostart"
is_row() { [[ "$(row)" == "$1" ]]; }
poll 60 is_row idle || fail "the station's row is not idle: '$(row)'"

state_of() { service state | awk -F= -v key="$1" '$1 == key { print substr($0, length(key) + 2) }'; }
pam_out=
login_allowed() {
    pam_out=$(echo "$2" | inside -- pamtester -I tty=:0 lightdm "$1" authenticate acct_mgmt 2>&1)
}
wrong_words="El código no es válido, ya se usó o ha caducado."

# 1. Tickets through the PAM stack.
t=$EPOCHREALTIME
! login_allowed customer "ZZZZ-ZZZZ-ZZ" || fail "a made-up code let the customer in ($pam_out)"
[[ "$pam_out" == *"$wrong_words"* ]] || fail "a made-up code was refused without \"$wrong_words\": $pam_out"
lapsed=$(sell 600 "1 minute")
server -c "UPDATE tickets SET expires_at = now() - interval '1 second' WHERE state = 'sold'" >/dev/null
! login_allowed customer "$lapsed" || fail "a lapsed code let the customer in ($pam_out)"
[[ "$pam_out" == *"$wrong_words"* ]] || fail "a lapsed code was refused without \"$wrong_words\": $pam_out"
[[ "$(state_of running)" == false ]] || fail "a refused code started a countdown"
# The operator's password is never taken for a code, and the customer's own
# (no code) still meets the free seat's refusal.
login_allowed operator operador || fail "the operator was refused: $pam_out"
! login_allowed customer cliente || fail "the customer got in without paid time ($pam_out)"
report "made-up and lapsed codes" "$t"

# The same lines in GDM's and SDDM's stacks as Debian 13 ships them: a good
# code lets the customer in once, a made-up one does not.
t=$EPOCHREALTIME
for stack in gdm-password sddm; do
    install -m 644 "$here/pam/$stack" "$root/etc/pam.d/$stack"
    inside -- lurn-station-setup --display-manager "${stack%-password}" --customer customer --operator operator >/dev/null ||
        fail "lurn-station-setup for $stack failed"
    pam_allowed() { echo "$3" | inside -- pamtester -I tty=:0 "$1" "$2" authenticate acct_mgmt >/dev/null 2>&1; }
    code=$(sell 600 "1 day")
    # A station may get 5 codes wrong a minute; these checks' own count.
    server -c "DELETE FROM ticket_guesses" >/dev/null
    ! pam_allowed "$stack" customer "ZZZZ-ZZZZ-ZZ" || fail "$stack: a made-up code let the customer in"
    pam_allowed "$stack" customer "$code" || fail "$stack: a good code did not let the customer in"
    [[ "$(state_of running)" == true ]] || fail "$stack: the good code started no time"
    inside -- busctl --system call org.lurn.Station /org/lurn/Station org.lurn.Station1 Stop s 1234 >/dev/null
    ! pam_allowed "$stack" customer "$code" || fail "$stack: a spent code let the customer in again"
    pam_allowed "$stack" operator operador || fail "$stack: the operator was refused"
done
report "tickets through GDM's and SDDM's stacks" "$t"

# A thousand random codes, as fast as the checker answers, then a real one.
t=$EPOCHREALTIME
server -c "DELETE FROM ticket_guesses" >/dev/null
real=$(sell 20 "1 day")
# shellcheck disable=SC2016 # the inner shell's
guesses=$(inside -- bash -c '
    alphabet=23456789ABCDEFGHJKLMNPQRSTUVWXYZ
    for ((i = 0; i < 1000; i++)); do
        code=
        for ((c = 0; c < 10; c++)); do code+=${alphabet:RANDOM % 32:1}; done
        if printf "%s\0" "$code" | PAM_USER=customer PAM_TYPE=auth PAM_SERVICE=lightdm \
            /usr/lib/lurn/lurn-login-check ticket; then echo "LET-IN $code"; fi
    done
    printf "%s\0" "$1" | PAM_USER=customer PAM_TYPE=auth PAM_SERVICE=lightdm \
        /usr/lib/lurn/lurn-login-check ticket && echo "LET-IN real"
    true' bash "$real") || fail "the guesses could not be made"
! grep -q LET-IN <<<"$guesses" || fail "a guess was let in: $(grep LET-IN <<<"$guesses" | head -3)"
looked_up=$(grep -cxF "$wrong_words" <<<"$guesses" || true)
slowed=$(grep -c "Demasiados códigos incorrectos" <<<"$guesses" || true)
took=$(since "$t")
minutes=$(awk -v s="$took" 'BEGIN { print int(s / 60) + 1 }')
echo "tickets: 1000 random codes in $took s: $looked_up looked up, $slowed refused unread, the real one among the refused"
((looked_up + slowed == 1001)) || fail "not every guess was answered in words: $looked_up + $slowed of 1001"
((looked_up <= 5 * (minutes + 1))) || fail "$looked_up codes were looked up in $minutes minute(s): guessing is not slowed"
[[ "$(server -c "SELECT state FROM tickets WHERE used_at IS NULL AND seconds = 20")" == sold ]] ||
    fail "the real code was spent while the station was slowed"
report "1000 guesses" "$t"
# The minute is over (its start moved back, as the server's clock would).
server -c "UPDATE ticket_guesses SET minute_start = minute_start - interval '2 minutes'" >/dev/null

# 2. The ticket at the greeter.
t=$EPOCHREALTIME
lightdm start
report "LightDM's greeter" "$t"
customer_session() { lightdm sessions | grep -qE '^[^ ]+ [0-9]+ customer seat0 user (active|online)$'; }
customer_left() {
    local out tries=0
    until out=$(service left customer); do
        ((++tries < 50)) || fail "cannot look at the customer's processes"
        sleep 0.2
    done
    [[ -n "$out" ]]
}
greeters() { lightdm log | grep -c 'Greeter connected' || true; }
refusals() { lightdm log | grep -cE 'Authentication complete with return value [1-9]' || true; }

t=$EPOCHREALTIME
lightdm login customer "$real"
poll 60 customer_session || {
    lightdm log | tail -n 30 >&2
    fail "the ticket typed at the greeter did not log the customer in; logind lists: $(lightdm sessions)"
}
[[ "$(server -c "SELECT state || ' ' || used_by_station || ' ' || seconds FROM tickets WHERE seconds = 20")" == "used PC07 20" ]] ||
    fail "the ticket is not spent by PC07: $(server -c "SELECT state, used_by_station FROM tickets WHERE seconds = 20")"
counting() { [[ "$(state_of waiting_login)" == false && "$(state_of running)" == true ]]; }
poll 30 counting || fail "the ticket's time does not count from the login: $(service state | paste -sd ' ')"
poll 30 is_row running || fail "the counter does not see the ticket's time run: '$(row)'"
report "the ticket's login" "$t"

t=$EPOCHREALTIME
seen=$(greeters)
poll $((20 + grace + 30)) eval '! customer_left' || fail "the customer outlived the ticket's time and the grace: $(service left customer)"
lightdm wait-greeter "$seen" || fail "the greeter did not come back after the session was ended"
poll 30 is_row idle || fail "after the session the counter does not see the station free: '$(row)'"
report "the ticket's end: session gone, greeter back, row idle" "$t"

t=$EPOCHREALTIME
before=$(refusals)
lightdm login customer "$real"
refused() { (($(refusals) > before)); }
poll 60 refused || { lightdm log | tail -n 30 >&2; fail "the spent code was not refused at the greeter"; }
! customer_session || fail "the spent code logged the customer in again"
report "the spent code at the greeter" "$t"

# 3. The counter's start of 30 s, and the customer's own login.
t=$EPOCHREALTIME
id=$(server -c "INSERT INTO commands (station, kind, hours, minutes, seconds, second_rate, warn_minutes,
        issued_by, expires_at) VALUES ('PC07', 'start', 0, 0, 30, false, 0, 'lurn_counter',
        now() + interval '1 minute') RETURNING id" | head -n1) || fail "the counter cannot issue a start"
answered() { [[ "$(server -c "SELECT state FROM commands WHERE id = '$id'")" != pending ]]; }
poll 30 answered || fail "the station did not answer the counter's start"
[[ "$(server -c "SELECT state FROM commands WHERE id = '$id'")" == done ]] ||
    fail "the station refused the start: $(server -c "SELECT answer FROM commands WHERE id = '$id'")"
poll 30 is_row waiting || fail "the counter does not see the station wait for the customer: '$(row)'"
# The greeter in front is the one that refused the spent code: a fresh one
# asks for the name first, as the login below expects.
inside -- systemctl stop lightdm.service
rm -f "$root/var/log/lightdm/lightdm.log"
lightdm start
lightdm login customer cliente
poll 60 customer_session || {
    lightdm log | tail -n 30 >&2
    fail "no customer session after the counter's start; logind lists: $(lightdm sessions)"
}
poll 30 counting || fail "the counter's time does not count from the login: $(service state | paste -sd ' ')"
poll 30 is_row running || fail "the counter does not see the time run after the login: '$(row)'"
report "the counter's start and the login" "$t"

# The face came up in the customer's session: the service sees it, and the
# task bar's entry shows the time left.
t=$EPOCHREALTIME
face_up() { [[ "$(state_of face_present)" == true ]]; }
poll 60 face_up || fail "the face did not come up in the customer's session: $(inside -- journalctl --no-pager -o cat _UID="$(inside -- id -u customer)" | tail -n 20)"
task_bar_time() {
    inside --user customer DISPLAY=:0 XAUTHORITY=/home/customer/.Xauthority -- wmctrl -l 2>/dev/null |
        awk '{ $1 = $2 = $3 = ""; sub(/^ +/, ""); print }' | grep -E '^[0-9]+:[0-9]+:[0-9]+$' | head -n1
}
shown=
has_time() { shown=$(task_bar_time); [[ -n "$shown" ]]; }
poll 30 has_time || fail "no task bar entry shows the time; the windows: $(inside --user customer DISPLAY=:0 XAUTHORITY=/home/customer/.Xauthority -- wmctrl -l)"
seconds=$(awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' <<<"$shown")
((seconds > 0 && seconds <= 30)) || fail "the task bar shows $shown of a 30 s start"
echo "tickets: the task bar shows $shown"
report "the face in the session" "$t"

t=$EPOCHREALTIME
seen=$(greeters)
poll $((30 + grace + 30)) eval '! customer_left' || fail "the customer outlived the time and the grace: $(service left customer)"
lightdm wait-greeter "$seen" || fail "the greeter did not come back after the session was ended"
poll 30 is_row idle || fail "after the session the counter does not see the station free: '$(row)'"
[[ "$(server -c "SELECT end_reason || ' ' || (desktop_ended_at IS NOT NULL) FROM sessions ORDER BY started_at DESC LIMIT 1")" == "time_up true" ]] ||
    fail "the session is not recorded ended by the service: $(server -c "SELECT end_reason, desktop_ended_at FROM sessions ORDER BY started_at DESC LIMIT 1")"
report "the end: session gone, greeter back, row idle" "$t"

# 4. The counter's orders end the customer's session too: a stop after the
# grace, "Liberar" at once (here in a grace made long, which it cuts short).
order() {
    local id
    id=$(server -c "INSERT INTO commands (station, kind, hours, minutes, seconds, second_rate, warn_minutes,
            issued_by, expires_at) VALUES ('PC07', '$1', $2, 'lurn_counter', now() + interval '1 minute')
            RETURNING id" | head -n1) || fail "the counter cannot issue $1"
    answered() { [[ "$(server -c "SELECT state FROM commands WHERE id = '$id'")" != pending ]]; }
    poll 30 answered || fail "the station did not answer the counter's $1"
    [[ "$(server -c "SELECT state FROM commands WHERE id = '$id'")" == done ]] ||
        fail "the station refused $1: $(server -c "SELECT answer FROM commands WHERE id = '$id'")"
}
log_in_with_time() {
    order start "0, 10, 0, false, 0"
    poll 30 is_row waiting || fail "the counter does not see the station wait: '$(row)'"
    inside -- systemctl stop lightdm.service
    rm -f "$root/var/log/lightdm/lightdm.log"
    lightdm start
    lightdm login customer cliente
    poll 60 customer_session || fail "no customer session after the start; logind lists: $(lightdm sessions)"
    poll 30 is_row running || fail "the counter does not see the time run: '$(row)'"
}
t=$EPOCHREALTIME
log_in_with_time
stopped=$SECONDS
order stop "NULL, NULL, NULL, NULL, NULL"
poll $((grace + 30)) eval '! customer_left' || fail "the customer outlived the counter's stop and the grace: $(service left customer)"
((SECONDS - stopped >= grace - 1)) || fail "the session ended $((SECONDS - stopped)) s after the stop, before the grace"
poll 30 is_row idle || fail "after the stop the counter does not see the station free: '$(row)'"
report "the counter's stop: the session ended after the grace, row idle" "$t"

t=$EPOCHREALTIME
sed -i 's/^Gracia=.*/Gracia=600/' "$root/etc/lurn/lurnd.conf"
log_in_with_time
order stop "NULL, NULL, NULL, NULL, NULL"
poll 30 is_row stopped || fail "the counter does not see the stop: '$(row)'"
customer_left || fail "the session ended at once at a stop with a grace of 600 s"
freed=$SECONDS
order free "NULL, NULL, NULL, NULL, NULL"
poll 30 eval '! customer_left' || fail "\"Liberar\" did not end the customer's session: $(service left customer)"
((SECONDS - freed < 30)) || fail "\"Liberar\" ended the session only after $((SECONDS - freed)) s"
poll 30 is_row idle || fail "after \"Liberar\" the counter does not see the station free: '$(row)'"
sed -i "s/^Gracia=.*/Gracia=$grace/" "$root/etc/lurn/lurnd.conf"
report "\"Liberar\": the session ended at once, row idle" "$t"

t=$EPOCHREALTIME
"$here/stop.sh" "$STATION_STATE" || fail "stop.sh failed"
STATION_STATE=
report "stop" "$t"
echo "tickets: PASS"
