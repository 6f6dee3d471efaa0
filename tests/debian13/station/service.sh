#!/usr/bin/env bash
# lurnd, the station service, inside a container that boot.sh started:
#   service.sh STATE install LURND [CONF-LINE...]
#       puts the executable LURND (a Debian 13 build), its system unit and its
#       bus policy into the container as the package does, writes
#       /etc/lurn/lurnd.conf (root's alone) from CONF-LINEs, and enables and
#       starts lurnd.service
#   service.sh STATE start SECONDS        the operator's start of SECONDS of time (at most a day)
#   service.sh STATE state                GetState, one KEY=VALUE line each
#   service.sh STATE customer USER        a login of USER with a process that
#       ignores SIGTERM and SIGHUP and a service in USER's systemd --user; prints the id
#   service.sh STATE left USER            USER's processes (ps), none: nothing;
#       fails when it cannot look
# Bounded waits: LURN_STATION_SERVICE_TIMEOUT (s, default 90).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../../.." && pwd)
state=${1:?usage: service.sh STATE install|start|state|customer|left ...}
what=${2:?usage: service.sh STATE install|start|state|customer|left ...}
shift 2
root=$state/root
in=("$here/exec.sh" "$state" --)
timeout=${LURN_STATION_SERVICE_TIMEOUT:-90}
# The operator's password of the tests' lurnd.conf and its scrambled form
# (rules/KeyScramble: "1234" scrambles to "dddd").
password=1234

# Polls "$@" until it succeeds, at most $timeout s.
poll() {
    local until=$((SECONDS + timeout))
    until "$@"; do
        ((SECONDS < until)) || return 1
        sleep 0.1
    done
}
station() { "${in[@]}" busctl --system call org.lurn.Station /org/lurn/Station org.lurn.Station1 "$@"; }

case "$what" in
install)
    lurnd=${1:?usage: service.sh STATE install LURND [CONF-LINE...]}
    shift
    install -D -m 755 "$lurnd" "$root/usr/sbin/lurnd"
    install -d -m 755 "$root/usr/lib/systemd/system" "$root/usr/share/dbus-1/system.d"
    sed -e 's|@LURN_SERVICE_EXECUTABLE@|/usr/sbin/lurnd|' -e 's|@LURN_README@|/usr/share/doc/lurn/README.md|' \
        "$tree/data/lurnd.service.in" >"$root/usr/lib/systemd/system/lurnd.service"
    install -m 644 "$tree/data/dbus/org.lurn.Station.conf" "$root/usr/share/dbus-1/system.d/"
    install -d -m 700 "$root/etc/lurn"
    printf '%s\n' "[Claus]" "Clau=dddd" "$@" >"$root/etc/lurn/lurnd.conf"
    chmod 600 "$root/etc/lurn/lurnd.conf"
    "${in[@]}" systemctl daemon-reload
    "${in[@]}" busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus ReloadConfig
    "${in[@]}" systemctl enable --now --quiet lurnd.service
    poll "${in[@]}" busctl --system status org.lurn.Station >/dev/null 2>&1 || {
        "${in[@]}" journalctl -u lurnd --no-pager -n 30 >&2 || true
        echo "service.sh: lurnd does not own org.lurn.Station" >&2
        exit 1
    }
    ;;
start)
    seconds=${1:?usage: service.sh STATE start SECONDS}
    # As the operator would, through the station's service with the operator's
    # password: hours, minutes, seconds, first rate, no warning.
    station Start suuubu "$password" $((seconds / 3600)) $((seconds % 3600 / 60)) $((seconds % 60)) \
        false 0 >/dev/null
    ;;
state)
    # busctl's JSON, flattened for the shell: key=value, lists joined by ','.
    station --json=short GetState | python3 -c '
import json, sys
for key, value in json.load(sys.stdin)["data"][0].items():
    v = value["data"]
    if isinstance(v, bool): v = "true" if v else "false"
    elif isinstance(v, list): v = ",".join(map(str, v))
    print(f"{key}={v}")'
    ;;
customer)
    user=${1:?usage: service.sh STATE customer USER}
    # The login's shell ignores SIGTERM, and SIGHUP, which systemd sends a
    # session's processes with it; so does what it runs (an ignored signal
    # stays ignored across exec).
    session=$("$here/session.sh" "$state" "$user" sh -c 'trap "" TERM HUP; exec sleep infinity')
    uid=$("${in[@]}" id -u "$user")
    user_bus=("$here/exec.sh" "$state" --user "$user" "XDG_RUNTIME_DIR=/run/user/$uid" --)
    poll "${in[@]}" systemctl is-active --quiet "user@$uid.service" || {
        echo "service.sh: $user's systemd --user did not start" >&2
        exit 1
    }
    "${user_bus[@]}" systemd-run --user --quiet --unit=customer-work sleep infinity
    poll "${user_bus[@]}" systemctl --user is-active --quiet customer-work.service || {
        echo "service.sh: the service in $user's systemd --user did not start" >&2
        exit 1
    }
    echo "$session"
    ;;
left)
    user=${1:?usage: service.sh STATE left USER}
    # ps says nothing both for no process and for a look that failed (a
    # loaded machine's exec into the container): the closing line tells them
    # apart, and a failed look fails.
    # shellcheck disable=SC2016 # $1 is the inner shell's
    out=$("${in[@]}" sh -c 'ps -o pid=,comm= -u "$1"; echo "#looked"' sh "$user") || true
    [[ "$out" == *"#looked" ]] || { echo "service.sh: cannot look at $user's processes" >&2; exit 1; }
    printf '%s' "${out%#looked}"
    ;;
*) echo "service.sh: unknown command $what" >&2; exit 2 ;;
esac
