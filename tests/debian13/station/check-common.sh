# shellcheck shell=bash
# shellcheck disable=SC2154 # here and check are set by the check that sources this
# What the station container's checks share. Sourced by each, after setting
# `here` (this directory) and `check` (the word its lines begin with):
# skips and failures, timings, bounded polls, the Debian 13 system and its
# build, the container's clean-up on exit, and the ways into the container.
# Skips (exit 77) when not root, without systemd-nspawn, or without the
# Debian 13 system; fails outside tests/with-postgres.sh.
tree=$(cd "$here/../../.." && pwd)

skip() { echo "SKIP: $*"; exit 77; }
# A failure says what the container's journal said last (lurnd's lines in it).
fail() {
    echo "FAIL: $*" >&2
    if [[ -n "${STATION_STATE:-}" ]]; then
        echo "the container's journal:" >&2
        inside -- journalctl --no-pager -o short-precise -n 120 >&2 || true
    fi
    exit 1
}
((EUID == 0)) || skip "the station's container needs root"
command -v systemd-nspawn >/dev/null || skip "systemd-nspawn is missing (package systemd-container)"
[[ -n "${LURN_PG_HOST:-}" ]] || fail "run under tests/with-postgres.sh"

# Seconds since $1 (an EPOCHREALTIME), one decimal.
since() { awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }'; }
report() { echo "$check: $1 took $(since "$2") s"; }
# Polls "$@" until it succeeds, at most $1 seconds.
poll() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < until)) || return 1
        sleep 0.2
    done
}

t=$EPOCHREALTIME
system=${LURN_DEBIAN13_SYSTEM:-$("$here/../system.sh")} || skip "the Debian 13 system cannot be made here"
export LURN_DEBIAN13_SYSTEM=$system
report "making or finding the system" "$t"

# Builds the targets "$@" in build/debian13, against the container's own Qt
# (configured first when it is not yet).
build_debian13() {
    local d13=("$tree/tests/debian13/run.sh" --)
    t=$EPOCHREALTIME
    if [[ ! -f "$tree/build/debian13/build.ninja" ]]; then
        "${d13[@]}" cmake --preset debian13 >/dev/null || fail "cannot configure the Debian 13 build"
    fi
    "${d13[@]}" cmake --build "$tree/build/debian13" --target "$@" >/dev/null ||
        fail "cannot build $* in the Debian 13 system"
    report "the Debian 13 build of $*" "$t"
}

STATION_STATE=
trap '[[ -z "$STATION_STATE" ]] || "$here/stop.sh" "$STATION_STATE"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
inside() { "$here/exec.sh" "$STATION_STATE" "$@"; }
service() { "$here/service.sh" "$STATION_STATE" "$@"; }

# The login screen as a station's operator sets it up: lurn-login-check, its
# PAM lines and lurn-station-setup put in as the package puts them (the
# checker from build/debian13), then the set-up for LightDM run once.
setup_login_screen() {
    local root=$STATION_STATE/root
    install -D -m 755 "$tree/build/debian13/src/lurn-login-check" "$root/usr/lib/lurn/lurn-login-check"
    install -D -m 644 "$tree/data/pam/lurn-login" "$root/usr/share/lurn/pam/lurn-login"
    install -D -m 755 "$tree/data/lurn-station-setup" "$root/usr/sbin/lurn-station-setup"
    inside -- lurn-station-setup --display-manager lightdm --customer customer --operator operator >/dev/null ||
        fail "lurn-station-setup for LightDM failed"
}

# The café's server in the private PostgreSQL (tests/with-postgres.sh): the
# database $1, made anew with the set-up script's schema, and the station
# PC07's role lurn_pc07, whose password (clave-del-puesto) only the service's
# pgpass holds. server runs psql on it as the server's owner.
server() { "$LURN_PG_BIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 -h "$LURN_PG_HOST" -U postgres -d "$database" "$@"; }
make_cafe_server() {
    database=$1
    role=lurn_pc07
    PGOPTIONS="-c client_min_messages=warning" "$LURN_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$LURN_PG_HOST" \
        -U postgres -d postgres -c "DROP DATABASE IF EXISTS $database WITH (FORCE)" -c "CREATE DATABASE $database" ||
        fail "cannot make the café's database"
    PGOPTIONS="-c client_min_messages=warning" server -f "$tree/data/sql/lurn-server-setup.sql" >/dev/null ||
        fail "the server's set-up script failed"
    server -c "SELECT lurn_add_station('$role', 'PC07')" -c "ALTER ROLE $role PASSWORD 'clave-del-puesto'" >/dev/null ||
        fail "cannot add the station's role"
}
