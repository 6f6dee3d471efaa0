#!/usr/bin/env bash
# A fresh account for each customer, and the station's set-up, in a Debian 13
# container booted with systemd as PID 1 (run by CTest under
# tests/with-postgres.sh, as root):
#   1. the template made with `lurn-station-setup --save-home-template`; a
#      file the customer wrote in the home during a session, and links to
#      files outside, planted there: after the service ends the session the
#      home is the template again, owned by the customer, mode 0700, and
#      what the links named is untouched; a file left in the home while the
#      service was stopped is gone when it starts;
#   2. `lurn-station-setup --display-manager lightdm`, twice, puts Lurn's PAM
#      lines after common-auth and common-account once, writes the gate's
#      keys, the logind and Xorg drop-ins and enables lurnd; `--undo` leaves
#      /etc/pam.d/lightdm byte for byte as it was;
#   3. GDM's and SDDM's PAM files as Debian 13 ships them (pam/): pamtester
#      takes the customer's password through each; with Lurn's lines and no
#      checker installed every login is refused (closed, not open); with the
#      real lurn-login-check, when this tree builds one: an operator's login
#      passes, a customer's is refused without paid time and taken with it.
# lurnd is the Debian 13 build (build/debian13, made here if needed). Exits
# 77 (skipped) when not root, without systemd-nspawn, or without the Debian 13
# system.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=fresh-home
# shellcheck source=check-common.sh
. "$here/check-common.sh"
targets=(lurnd)
# The PAM checker comes with the login gate; without it the checks that need
# it are skipped (said below), the rest still runs.
checker=
if grep -rqs 'lurn-login-check' "$tree/src" --include=CMakeLists.txt; then
    targets+=(lurn-login-check)
    checker=yes
fi
build_debian13 "${targets[@]}"
if [[ -n "$checker" ]]; then
    checker=$(find "$tree/build/debian13" -name lurn-login-check -type f -perm -u+x | head -n1)
    [[ -n "$checker" ]] || fail "lurn-login-check was built but is not found in build/debian13"
fi

as_customer() { inside --user customer -- "$@"; }

out=$("$here/boot.sh" --bind-ro "$tree") || fail "the container did not boot (boot.sh's message above)"
eval "$out"
root=$STATION_STATE/root
service install "$tree/build/debian13/src/lurnd" "[Tarifes]" "Tarifa1=600" "Tarifa2=1200" \
    "[Servicio]" "Gracia=1" "Clientes=customer" "Operadores=operator" ||
    fail "lurnd cannot be installed and started"
"$here/users.sh" "$STATION_STATE" customer:cliente operator:operador
install -m 755 "$tree/data/lurn-station-setup" "$root/usr/sbin/lurn-station-setup"
setup() { inside -- lurn-station-setup "$@"; }

# 1. The home put back from the template.
as_customer sh -c 'echo "bienvenido" >~/bienvenida.txt && mkdir -p ~/.config/navegador && echo inicio >~/.config/navegador/prefs'
setup --save-home-template customer >/dev/null || fail "--save-home-template refused"
inside -- test -f /var/lib/lurn/home-template/bienvenida.txt || fail "the template lacks the customer's set-up"
inside -- sh -c 'mkdir -p /srv/outside && echo keep >/srv/outside/keep && echo root-only >/srv/outside/secret'
ended_homes() { inside -- journalctl -u lurnd --no-pager -o cat | grep -c "/home/customer is back as the template" || true; }
homes_before=$(ended_homes)
service customer customer >/dev/null || fail "no customer's login"
as_customer sh -c 'echo "de la sesión anterior" >~/secreto.txt && echo historial >>~/.config/navegador/prefs &&
    ln -s /srv/outside ~/fuera && ln -s /srv/outside/secret ~/.config/navegador/clave'
service start 3
gone() { [[ -z "$(service left customer)" ]]; }
poll 40 gone || fail "the customer's session was not ended"
reset_over() { (($(ended_homes) > homes_before)); }
poll 30 reset_over || fail "lurnd did not put the customer's home back"
inside -- test ! -e /home/customer/secreto.txt || fail "the file written in the session is still there"
inside -- test ! -L /home/customer/fuera || fail "the planted link is still there"
[[ "$(inside -- cat /home/customer/.config/navegador/prefs)" == inicio ]] || fail "the browser's file is not the template's"
[[ "$(inside -- cat /srv/outside/keep /srv/outside/secret | paste -sd ' ')" == "keep root-only" ]] ||
    fail "what the planted links named was changed"
[[ "$(inside -- stat -c '%U %a' /home/customer)" == "customer 700" ]] ||
    fail "the home is $(inside -- stat -c '%U %a' /home/customer), not the customer's with mode 700"
[[ -z "$(inside -- find /home/customer ! -user customer)" ]] || fail "the new home has files not the customer's"
[[ -z "$(inside -- find /home -maxdepth 1 -name '.lurn-reset-*')" ]] || fail "the old home was left beside"
echo "fresh-home: the session's file and links are gone, the template is back"

# At the service's start, with no customer logged in.
as_customer sh -c 'echo olvidado >~/olvidado.txt'
homes_before=$(ended_homes)
inside -- systemctl restart lurnd.service
poll 30 reset_over || fail "lurnd did not put the home back at its start"
inside -- test ! -e /home/customer/olvidado.txt || fail "the file left while lurnd was away is still there"
echo "fresh-home: a file left while the service was away is gone at its start"

# RestablecerCasa=false keeps the home.
inside -- sh -c 'printf "%s\n" "[Servicio]" "RestablecerCasa=false" >>/etc/lurn/lurnd.conf'
as_customer sh -c 'echo guardado >~/guardado.txt'
inside -- systemctl restart lurnd.service
# lurnd decides on the homes before it owns its name, and says so in the
# journal: once it owns it, a reset would have been said.
owned() { inside -- busctl --system status org.lurn.Station >/dev/null 2>&1; }
poll 30 owned || fail "lurnd did not come back"
run=$(inside -- systemctl show -p InvocationID --value lurnd.service)
! inside -- journalctl --no-pager -o cat "_SYSTEMD_INVOCATION_ID=$run" | grep -q "putting back the home" ||
    fail "RestablecerCasa=false: lurnd put the home back all the same"
inside -- test -f /home/customer/guardado.txt || fail "RestablecerCasa=false did not keep the home"
inside -- sed -i '/^RestablecerCasa=false$/d' /etc/lurn/lurnd.conf
echo "fresh-home: RestablecerCasa=false keeps the home"

# 2. The set-up for LightDM, and its undo.
inside -- install -d -m 755 /usr/share/lurn/pam /usr/lib/lurn
if [[ -f "$tree/data/pam/lurn-login" ]]; then
    install -m 644 "$tree/data/pam/lurn-login" "$root/usr/share/lurn/pam/lurn-login"
else
    printf '%s\n' "auth required pam_exec.so quiet expose_authtok stdout /usr/lib/lurn/lurn-login-check" \
        "account required pam_exec.so quiet /usr/lib/lurn/lurn-login-check" >"$root/usr/share/lurn/pam/lurn-login"
fi
cp -a "$root/etc/pam.d/lightdm" "$STATION_STATE/lightdm.before"
setup --display-manager lightdm --customer customer --operator operator >/dev/null || fail "the set-up for LightDM failed"
cp -a "$root/etc/pam.d/lightdm" "$STATION_STATE/lightdm.once"
setup --display-manager lightdm --customer customer --operator operator >/dev/null || fail "the set-up ran twice failed"
cmp -s "$root/etc/pam.d/lightdm" "$STATION_STATE/lightdm.once" || fail "a second set-up changed /etc/pam.d/lightdm again"
after_auth=$(grep -A2 -x '@include common-auth' "$root/etc/pam.d/lightdm" | sed -n 3p)
[[ "$after_auth" == auth*pam_exec.so*lurn-login-check ]] ||
    fail "the checker's auth line is not right after common-auth: '$after_auth'"
before_auth=$(grep -B2 -x '@include common-auth' "$root/etc/pam.d/lightdm" | sed -n 1p)
[[ "$before_auth" == auth*success=done*pam_exec.so*lurn-login-check\ ticket ]] ||
    fail "the ticket's auth line is not right before common-auth: '$before_auth'"
(($(grep -c 'lurn-login-check' "$root/etc/pam.d/lightdm") == 3)) ||
    fail "not the ticket's line, one auth line and one account line"
grep -qx 'PuertaDeEntrada=true' "$root/etc/lurn/lurnd.conf" || fail "lurnd.conf lacks PuertaDeEntrada=true"
grep -qx 'Clientes=customer' "$root/etc/lurn/lurnd.conf" || fail "lurnd.conf lacks Clientes=customer"
[[ "$(stat -c %a "$root/etc/lurn/lurnd.conf")" == 600 ]] || fail "lurnd.conf is no longer root's alone"
grep -qx 'NAutoVTs=0' "$root/etc/systemd/logind.conf.d/90-lurn-station.conf" || fail "no NAutoVTs=0 drop-in"
grep -q 'DontVTSwitch' "$root/etc/X11/xorg.conf.d/90-lurn-station.conf" || fail "no DontVTSwitch drop-in"
[[ "$(inside -- systemctl is-enabled lurnd.service)" == enabled ]] || fail "lurnd.service is not enabled"
# The gate's key is read by lurnd; Gracia and the rest were kept.
grep -qx 'Gracia=1' "$root/etc/lurn/lurnd.conf" || fail "the set-up lost lurnd.conf's other keys"
setup --display-manager lightdm --undo >/dev/null || fail "--undo failed"
cmp "$root/etc/pam.d/lightdm" "$STATION_STATE/lightdm.before" || fail "--undo did not give /etc/pam.d/lightdm back as it was"
[[ ! -e "$root/etc/systemd/logind.conf.d/90-lurn-station.conf" && ! -e "$root/etc/X11/xorg.conf.d/90-lurn-station.conf" ]] ||
    fail "--undo left a drop-in"
! grep -q '^PuertaDeEntrada=' "$root/etc/lurn/lurnd.conf" || fail "--undo left PuertaDeEntrada"
echo "fresh-home: the LightDM set-up is once whatever the runs, and --undo gives the file back byte for byte"

# 3. GDM's and SDDM's stacks as Debian 13 ships them, through pamtester.
install -m 644 "$here/pam/gdm-password" "$root/etc/pam.d/gdm-password"
install -m 644 "$here/pam/sddm" "$root/etc/pam.d/sddm"
pam() { echo "$3" | inside -- pamtester -I tty=:0 "$1" "$2" authenticate acct_mgmt >/dev/null 2>&1; }
for stack in gdm-password sddm; do
    pam "$stack" customer cliente || fail "pamtester: $stack as Debian ships it refuses the customer's password"
    ! pam "$stack" customer otra || fail "pamtester: $stack takes a wrong password"
done
setup --display-manager gdm --customer customer --operator operator >/dev/null || fail "the set-up for GDM failed"
setup --display-manager sddm --customer customer --operator operator >/dev/null || fail "the set-up for SDDM failed"
if [[ -z "$checker" ]]; then
    for stack in gdm-password sddm; do
        ! pam "$stack" customer cliente || fail "pamtester: $stack lets the customer in with no checker installed"
        ! pam "$stack" operator operador || fail "pamtester: $stack lets in with no checker installed"
    done
    echo "fresh-home: GDM's and SDDM's stacks with Lurn's lines refuse every login while the checker is missing"
    echo "fresh-home: SKIPPED the checker's part: this tree builds no lurn-login-check (it comes with the login gate)"
else
    install -m 755 "$checker" "$root/usr/lib/lurn/lurn-login-check"
    for stack in gdm-password sddm; do
        pam "$stack" operator operador || fail "pamtester: $stack refuses the operator's login"
        ! pam "$stack" customer cliente || fail "pamtester: $stack lets a customer in without paid time"
    done
    service start 600
    for stack in gdm-password sddm; do
        pam "$stack" customer cliente || fail "pamtester: $stack refuses the customer with paid time"
    done
    echo "fresh-home: GDM's and SDDM's stacks let the operator in, the customer only with paid time"
fi
for dm in gdm sddm; do
    setup --display-manager "$dm" --undo >/dev/null || fail "--undo for $dm failed"
done
for stack in gdm-password sddm; do
    cmp -s "$root/etc/pam.d/$stack" "$here/pam/$stack" || fail "--undo did not give $stack back as it was"
done

"$here/stop.sh" "$STATION_STATE" || fail "stop.sh failed"
STATION_STATE=
echo "fresh-home: PASS"
