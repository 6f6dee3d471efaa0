#!/usr/bin/env bash
# A customer logs in only with paid time, in a Debian 13 container booted
# with systemd as PID 1 (run by CTest under tests/with-postgres.sh, as root).
# lurnd and lurn-login-check are the Debian 13 build (build/debian13, made
# here if needed), put in as the package puts them; lurn-station-setup puts
# the lines of data/pam/lurn-login into LightDM's PAM file.
#   1. LightDM's PAM stack through pamtester: with no paid time the customer
#      is refused with the words the greeter shows, the operator let in; the
#      counter's start makes the seat wait for the customer, who is let in;
#      lurnd stopped (and killed while it comes back) refuses the customer,
#      never the operator; a start nobody comes for lapses;
#   2. LightDM's greeter on Xvfb driven by xdotool: a login without paid
#      time is refused (LightDM's log) and no session starts; after a start
#      the login works, logind lists the session, and the countdown counts
#      from that login.
# Exits 77 (skipped) when not root, without systemd-nspawn, or without the
# Debian 13 system.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="login gate"
# shellcheck source=check-common.sh
. "$here/check-common.sh"
build_debian13 lurnd lurn-login-check
lightdm() { "$here/lightdm.sh" "$STATION_STATE" "$@"; }

t=$EPOCHREALTIME
out=$("$here/boot.sh" --bind-ro "$tree") || fail "the container did not boot (boot.sh's message above)"
eval "$out"
report "boot" "$t"

conf=("[Tarifes]" "Tarifa1=600" "Tarifa2=1200"
      "[Servicio]" "PuertaDeEntrada=true" "Espera=300" "Gracia=5" "Clientes=customer" "Operadores=operator")
service install "$tree/build/debian13/src/lurnd" "${conf[@]}" || fail "lurnd cannot be installed and started"
"$here/users.sh" "$STATION_STATE" customer:cliente operator:operador
root=$STATION_STATE/root
setup_login_screen

state_of() { service state | awk -F= -v key="$1" '$1 == key { print substr($0, length(key) + 2) }'; }
# pamtester through LightDM's PAM stack, as the greeter: its output (PAM's
# messages) in $pam_out; whether the login would go through.
pam_out=
login_allowed() {
    local user=$1 password=$2
    pam_out=$(echo "$password" | inside -- pamtester -I tty=:0 lightdm "$user" authenticate acct_mgmt 2>&1)
}
expect_refused() {
    ! login_allowed "$1" "$2" || fail "$3: $1 was let in ($pam_out)"
}
expect_allowed() {
    login_allowed "$1" "$2" || fail "$3: $1 was refused ($pam_out)"
}
words="Puesto libre: pida tiempo en la caja"

# 1. The PAM stack.
t=$EPOCHREALTIME
expect_refused customer cliente "no paid time"
[[ "$pam_out" == *"$words"* ]] || fail "the refusal does not say \"$words\": $pam_out"
# What the checker prints is what the greeter shows: the words, no diagnostics.
! grep -qi 'lurn' <<<"$pam_out" || fail "the refusal shows more than its words: $pam_out"
echo "$pam_out" | sed 's/^/  pamtester: /'
expect_refused customer otra "no paid time, a wrong password"
expect_allowed operator operador "the operator, no paid time"
expect_refused operator otra "the operator with a wrong password"
service start 59 || fail "the start of 59 s was refused"
[[ "$(state_of waiting_login)" == true ]] || fail "the start does not wait for the customer: $(service state | paste -sd ' ')"
[[ "$(state_of remaining_seconds)" == 59 ]] || fail "the wait for the customer counts: $(service state | paste -sd ' ')"
expect_allowed customer cliente "paid time"
expect_refused customer otra "paid time, a wrong password"
report "pamtester with and without paid time" "$t"

# lurnd away: no customer login, the operator's as ever.
t=$EPOCHREALTIME
inside -- systemctl stop lurnd
expect_refused customer cliente "lurnd stopped"
expect_allowed operator operador "the operator, lurnd stopped"
inside -- systemctl start lurnd
poll 30 login_allowed customer cliente || fail "lurnd started again, the paid time does not let the customer in: $pam_out"
# Killed, lurnd is back after RestartSec; made long enough here for a login
# to be tried meanwhile, which is refused. Then the kept countdown, still
# waiting for the customer, lets the customer in again.
mkdir -p "$root/etc/systemd/system/lurnd.service.d"
printf '[Service]\nRestartSec=8\n' >"$root/etc/systemd/system/lurnd.service.d/slow-restart.conf"
inside -- systemctl daemon-reload
pid=$(inside -- systemctl show -p MainPID --value lurnd)
killed=$SECONDS
inside -- kill -9 "$pid"
expect_refused customer cliente "lurnd killed, not back yet"
((SECONDS - killed < 8)) || fail "the login was tried only after lurnd was due back; the machine is too slow for this check"
expect_allowed operator operador "the operator, lurnd killed"
poll 60 login_allowed customer cliente || fail "lurnd did not come back after kill -9: $pam_out"
[[ "$(state_of waiting_login)" == true ]] || fail "after kill -9 the countdown no longer waits: $(service state | paste -sd ' ')"
rm "$root/etc/systemd/system/lurnd.service.d/slow-restart.conf"
inside -- systemctl daemon-reload
report "lurnd stopped and killed" "$t"

# A start nobody comes for lapses, and lets nobody in after.
t=$EPOCHREALTIME
inside -- busctl --system call org.lurn.Station /org/lurn/Station \
    org.lurn.Station1 Stop s 1234 >/dev/null
sed -i 's/^Espera=.*/Espera=3/' "$root/etc/lurn/lurnd.conf"
service start 59 || fail "the start of 59 s was refused"
[[ "$(state_of waiting_login)" == true ]] || fail "the start does not wait for the customer"
countdown_over() { [[ "$(state_of running)" == false ]]; }
poll 30 countdown_over || fail "the start did not lapse: $(service state | paste -sd ' ')"
inside -- journalctl -u lurnd --no-pager -o cat | grep -q "it lapses" || fail "lurnd did not log the lapse"
expect_refused customer cliente "after the lapse"
sed -i 's/^Espera=.*/Espera=300/' "$root/etc/lurn/lurnd.conf"
report "a lapse" "$t"

# 2. The greeter.
t=$EPOCHREALTIME
lightdm start
report "LightDM's greeter" "$t"
customer_session() { lightdm sessions | grep -qE '^[^ ]+ [0-9]+ customer seat0 user (active|online)$'; }
# pam_exec answers a refusal with PAM's system error, whatever LightDM
# then shows: any return value but success counts.
refusals_logged() { lightdm log | grep -cE 'Authentication complete with return value [1-9]' || true; }
failures=$(refusals_logged)
auth_failed() { (($(refusals_logged) > failures)); }
lightdm login customer cliente
poll 60 auth_failed || {
    lightdm log | tail -n 30 >&2
    fail "LightDM logged no refusal of the customer without paid time"
}
! customer_session || fail "the customer has a session without paid time"
# LightDM logs no message's text: the refusal's words are the one message PAM
# gave the greeter between the password and the refusal (pamtester showed
# them above).
messages=$(lightdm log | awk '/Continue authentication/ { n = 0; counting = 1 }
    counting && /Got 1 message\(s\) from PAM/ { n++ }
    counting && /Authentication complete with return value [1-9]/ { print n; exit }')
[[ "$messages" == 1 ]] || {
    lightdm log | tail -n 25 >&2
    fail "the greeter was given ${messages:-no} message(s) with the refusal, not its words alone"
}
echo "login gate: the greeter refused the customer without paid time"

t=$EPOCHREALTIME
service start 59 || fail "the start of 59 s was refused"
[[ "$(state_of waiting_login)" == true ]] || fail "the start does not wait for the customer"
# A fresh greeter, which asks for the name first as the login below expects;
# LightDM keeps one log per start.
inside -- systemctl stop lightdm.service
rm -f "$root/var/log/lightdm/lightdm.log"
lightdm start
lightdm login customer cliente
poll 60 customer_session || {
    lightdm log | tail -n 30 >&2
    fail "no customer session after the login with paid time; logind lists: $(lightdm sessions)"
}
counting() { [[ "$(state_of waiting_login)" == false && "$(state_of running)" == true ]]; }
poll 30 counting || fail "the countdown does not count from the login: $(service state | paste -sd ' ')"
elapsed=$(state_of elapsed_ms)
((elapsed < 30000)) || fail "the countdown counted the wait: $elapsed ms elapsed just after the login"
report "the login with paid time, counted from the login" "$t"

t=$EPOCHREALTIME
"$here/stop.sh" "$STATION_STATE" || fail "stop.sh failed"
STATION_STATE=
report "stop" "$t"
echo "login gate: PASS"
