#!/usr/bin/env bash
# How long after the end of a countdown plus the grace the customer's last
# process is gone when lurnd ends the session (the bound is 3 s), in the
# Debian 13 container of tests/debian13/station booted with systemd as PID 1,
# with lurnd built optimised there (build/debian13-bench). The customer's
# login runs a process that ignores SIGTERM and a service in the customer's
# systemd --user, as in the station's tests. The reference, measured in the
# same run: logind's TerminateUser asked by hand for a login whose processes
# all obey SIGTERM, from the call to the last process gone.
#   bench/service/run-session-end.sh [REPETITIONS]     (default 5; root)
# Exits 1 when a repetition took longer than 3 s.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
station=$tree/tests/debian13/station
repetitions=${1:-5}
((EUID == 0)) || { echo "skipped: the station's container needs root"; exit 0; }
command -v systemd-nspawn >/dev/null || { echo "skipped: no systemd-nspawn"; exit 0; }

d13=("$tree/tests/debian13/run.sh" --)
"${d13[@]}" cmake --preset bench -B build/debian13-bench >/dev/null
"${d13[@]}" cmake --build build/debian13-bench --target lurnd >/dev/null
lurnd=$tree/build/debian13-bench/src/lurnd

STATION_STATE=
trap '[[ -z "$STATION_STATE" ]] || "$station/stop.sh" "$STATION_STATE"' EXIT
eval "$("$station/boot.sh" --bind-ro "$tree" 2>/dev/null)"
inside() { "$station/exec.sh" "$STATION_STATE" "$@"; }
service() { "$station/service.sh" "$STATION_STATE" "$@"; }
grace=1
service install "$lurnd" "[Tarifes]" "Tarifa1=600" "[Servicio]" "Gracia=$grace" "Clientes=customer"
"$station/users.sh" "$STATION_STATE" customer:cliente
uid=$(inside -- id -u customer)

# Started before the end: prints (container's clock, which is this one's)
# when the customer has no process left.
watch_gone() {
    inside -- sh -c 'while pgrep -u customer >/dev/null; do sleep 0.01; done; date +%s.%N' >"$1" &
}
state_of() { service state | awk -F= -v key="$1" '$1 == key { print substr($0, length(key) + 2) }'; }
seconds() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.2f", to - from }'; }
summary() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { printf "median %.2f s, max %.2f s", v[int((NR + 1) / 2)], v[NR] }'; }

gone_file=$(mktemp)
reference=() enforced=()
for ((i = 1; i <= repetitions; i++)); do
    # The reference: a login that obeys SIGTERM, ended by hand.
    "$station/session.sh" "$STATION_STATE" customer >/dev/null
    inside -- systemctl is-active --quiet "user@$uid.service"
    watch_gone "$gone_file"
    asked=$EPOCHREALTIME
    inside -- busctl call org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager \
        TerminateUser u "$uid"
    wait
    reference+=("$(seconds "$asked" "$(cat "$gone_file")")")

    # lurnd: a login that ignores SIGTERM, a 3 s countdown, the grace.
    service customer customer >/dev/null
    watch_gone "$gone_file"
    service start 3
    asked=$EPOCHREALTIME
    elapsed=$(state_of elapsed_ms)
    due=$(awk -v a="$asked" -v e="$elapsed" -v g="$grace" 'BEGIN { printf "%.3f", a - e / 1000 + 3 + g }')
    wait
    enforced+=("$(seconds "$due" "$(cat "$gone_file")")")
    echo "repetition $i: lurnd ${enforced[-1]} s after the end and the grace; TerminateUser by hand ${reference[-1]} s"
done
rm -f "$gone_file"
echo "lurnd's own log, from the countdown's end:"
inside -- journalctl -u lurnd --no-pager -o short-precise | grep -E 'countdown ended|ending|killing|is over' || true
echo "the customer's last process gone after the end and the grace (lurnd, SIGTERM ignored): $(echo "${enforced[*]}" | summary)"
echo "reference, TerminateUser by hand of a login that obeys SIGTERM: $(echo "${reference[*]}" | summary)"
worst=$(echo "${enforced[*]}" | tr ' ' '\n' | sort -n | tail -1)
awk -v w="$worst" 'BEGIN { exit !(w <= 3) }' || { echo "over the bound of 3 s: $worst s"; exit 1; }
echo "within the bound of 3 s"
