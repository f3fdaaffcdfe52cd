#!/usr/bin/env bash
# A throwaway OpenLDAP directory in a folder, for the directory tests and for trying
# directory sign-in by hand. It runs as the current user, on the loopback only.
#   scripts/lib/ldap-server.sh start DIR PORT TLSPORT [ALTADDR]
#       makes (once) the test CAs, the server certificate, slapd.conf and the entries in
#       DIR, then starts slapd unless it runs: ldap://127.0.0.1:PORT/ (StartTLS),
#       ldaps://127.0.0.1:TLSPORT/, also ldaps://ALTADDR:TLSPORT/ (an address the
#       certificate does not name) when given, and ldapi:// on a socket in DIR.
#       Prints the ldap:// URI. A later start reuses the folder and its first ports.
#   scripts/lib/ldap-server.sh stop DIR     stops it; the folder stays
#   scripts/lib/ldap-server.sh modify DIR   applies the LDIF on stdin as the administrator
# What it holds (password of every user: "Secret-<uid>"; of the administrator: "admin"):
#   ou=people: alice (displayName), bob, carol, locked (locked by the password policy),
#              "a,b=c" and "o*neil" (names that need escaping)
#   ou=groups: clerks and managers (groupOfNames, so memberOf), auditors
#              (groupOfUniqueNames: found by a search for the member)
#   ou=policies: the default password policy: lockout after 3 failures, until unlocked
#   ca.crt signed the server certificate (for 127.0.0.1 and localhost; connect by the
#   address: libldap checks a connection to localhost against this machine's own name);
#   other-ca.crt is a CA the server never used.
set -euo pipefail

suffix="dc=example,dc=org"
admin="cn=admin,$suffix"

fail() { echo "ldap-server: $*" >&2; exit 1; }

cmd=${1:-}
dir=${2:-}
usage="usage: $0 start DIR PORT TLSPORT [ALTADDR] | stop DIR | modify DIR"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "$usage" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# ldapi:// names its socket path with each "/" as %2F.
ldapi="ldapi://${dir//\//%2F}%2Fldapi"

certificates() {
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 365)
  openssl req -x509 "${ec[@]}" -keyout "$dir/ca.key" -out "$dir/ca.crt" -subj "/CN=Gardix test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req -x509 "${ec[@]}" -keyout "$dir/other-ca.key" -out "$dir/other-ca.crt" -subj "/CN=Another CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  openssl req "${ec[@]}" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -keyout "$dir/server.key" -out "$dir/server.crt" \
    -subj "/CN=localhost" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -addext basicConstraints=critical,CA:FALSE -addext extendedKeyUsage=serverAuth
}

config() {
  cat <<EOF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
include /etc/ldap/schema/nis.schema
modulepath /usr/lib/ldap
moduleload back_mdb
moduleload ppolicy
moduleload memberof
pidfile "$dir/slapd.pid"
argsfile "$dir/slapd.args"
TLSCACertificateFile "$dir/ca.crt"
TLSCertificateFile "$dir/server.crt"
TLSCertificateKeyFile "$dir/server.key"
# A simple bind needs TLS or the local socket: a client that skipped StartTLS is refused.
security simple_bind=71

database mdb
maxsize 16777216
suffix "$suffix"
rootdn "$admin"
rootpw admin
directory "$dir/data"
overlay memberof
overlay ppolicy
ppolicy_default "cn=default,ou=policies,$suffix"
ppolicy_use_lockout
access to attrs=userPassword by self write by anonymous auth by * none
access to * by users read by * none
EOF
}

person() {  # person UID CN [EXTRA LINE...]: an entry under ou=people
  local uid=$1 cn=$2 rdn
  shift 2
  rdn=$(sed -e 's/[,+"\\<>;=]/\\&/g' <<<"$uid")
  printf 'dn: uid=%s,ou=people,%s\nobjectClass: inetOrgPerson\nuid: %s\ncn: %s\nsn: %s\nuserPassword: Secret-%s\n' \
    "$rdn" "$suffix" "$uid" "$cn" "${cn##* }" "$uid"
  [ $# -eq 0 ] || printf '%s\n' "$@"
  echo
}

entries() {
  cat <<EOF
dn: $suffix
objectClass: dcObject
objectClass: organization
dc: example
o: Example

dn: ou=people,$suffix
objectClass: organizationalUnit
ou: people

dn: ou=groups,$suffix
objectClass: organizationalUnit
ou: groups

dn: ou=policies,$suffix
objectClass: organizationalUnit
ou: policies

dn: cn=default,ou=policies,$suffix
objectClass: device
objectClass: pwdPolicy
cn: default
pwdAttribute: userPassword
pwdLockout: TRUE
pwdMaxFailure: 3
pwdLockoutDuration: 0

EOF
  person alice "Alice" "displayName: Alice Liddell"
  person bob "Bob Builder"
  person carol "Carol Danvers"
  # Locked by an administrator: the policy's "until unlocked" time.
  person locked "Locked Out" "pwdAccountLockedTime: 000001010000Z"
  person "a,b=c" "Comma Equals"
  person "o*neil" "Star Oneil"
}

# The groups go in through the running server, so that memberof fills in memberOf.
groups() {
  cat <<EOF
dn: cn=clerks,ou=groups,$suffix
objectClass: groupOfNames
cn: clerks
member: uid=alice,ou=people,$suffix
member: uid=a\\,b\\=c,ou=people,$suffix

dn: cn=managers,ou=groups,$suffix
objectClass: groupOfNames
cn: managers
member: uid=carol,ou=people,$suffix

dn: cn=auditors,ou=groups,$suffix
objectClass: groupOfUniqueNames
cn: auditors
uniqueMember: uid=bob,ou=people,$suffix
uniqueMember: uid=o*neil,ou=people,$suffix
EOF
}

# A slapd that exited stays a zombie until init reaps it, which may take a second or two.
alive() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}
running() { [ -f "$dir/slapd.pid" ] && alive "$(cat "$dir/slapd.pid")"; }

as_admin() { ldapmodify -H "$ldapi" -x -D "$admin" -w admin "$@" >>"$dir/modify.log" 2>&1; }

start() {
  local port=$1 tlsport=$2 alt=${3:-} fresh=0 urls
  if [ ! -f "$dir/ports" ]; then
    certificates >"$dir/openssl.log" 2>&1 || { cat "$dir/openssl.log" >&2; fail "the certificates could not be made"; }
    config >"$dir/slapd.conf"
    mkdir -p "$dir/data"
    entries | /usr/sbin/slapadd -q -f "$dir/slapd.conf" >"$dir/slapadd.log" 2>&1 ||
      { cat "$dir/slapadd.log" >&2; fail "slapadd refused the entries"; }
    echo "$port $tlsport $alt" >"$dir/ports"
    fresh=1
  fi
  read -r port tlsport alt <"$dir/ports"
  if ! running; then
    urls="ldap://127.0.0.1:$port/ ldaps://127.0.0.1:$tlsport/ $ldapi"
    [ -n "$alt" ] && urls+=" ldaps://$alt:$tlsport/"
    # In the foreground (-d) for its log; the shell does not wait for it.
    /usr/sbin/slapd -f "$dir/slapd.conf" -h "$urls" -d stats </dev/null >>"$dir/slapd.log" 2>&1 &
    for _ in $(seq 200); do
      running && [ -S "$dir/ldapi" ] && (exec 3<>"/dev/tcp/127.0.0.1/$tlsport") 2>/dev/null && break
      alive $! || { tail -n 20 "$dir/slapd.log" >&2; fail "slapd did not start"; }
      sleep 0.05
    done
    running || { tail -n 20 "$dir/slapd.log" >&2; fail "slapd did not start in time"; }
  fi
  if [ "$fresh" = 1 ]; then
    groups | as_admin -a || { tail -n 5 "$dir/modify.log" >&2; fail "the groups could not be added"; }
  fi
  echo "ldap://127.0.0.1:$port/"
}

stop() {
  running || return 0
  local pid
  pid=$(cat "$dir/slapd.pid")
  kill -INT "$pid" 2>/dev/null || true
  for _ in $(seq 200); do alive "$pid" || return 0; sleep 0.02; done
  kill -9 "$pid" 2>/dev/null || true
}

case "$cmd" in
  start)
    [ $# -ge 4 ] || [ -f "$dir/ports" ] || fail "the first start needs PORT and TLSPORT"
    start "${3:-0}" "${4:-0}" "${5:-}"
    ;;
  stop) stop ;;
  modify) as_admin || { tail -n 5 "$dir/modify.log" >&2; fail "the change was refused"; } ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
