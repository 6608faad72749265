"""Private namespace, network and trust set-up for one test process.

enter() re-executes the calling script under `unshare --mount --net --propagation private`
(root only). Inside, prepare_network() brings up loopback plus a veth pair carrying
192.0.2.1/32 (the resolver's address-configuration check wants a non-loopback address),
bind-mounts a hosts file that maps the test names to 127.0.0.1, a folder of its own for the
X server's compiled keymaps, and a CA bundle that is the system bundle plus a CA made with
openssl for this run. Everything vanishes with
the namespace when the process ends; nothing on the machine is changed.
"""

import os
import shutil
import subprocess
import sys

SKIP = 77
INSIDE_MARK = "KALMORA_E2E_INSIDE_NAMESPACE"

# Names the fixture server answers for. admin.kalmora.de is the program's default host.
TEST_HOSTS = (
    "admin.kalmora.de",
    "sub.admin.kalmora.de",
    "kalmora.de",
    "stripe.com",
    "pay.stripe.com",
    "notstripe.com",
    "stripe.com.evil.test",
    "supabase.co",
    "x.supabase.co",
    "notsupabase.co",
    "foreign.test",
    "other.test",
)

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
# Where Xvfb writes the keymaps it compiles (the X server's build setting).
XKB_OUTPUT = "/var/lib/xkb"


def _skip(why):
    print("SKIP: " + why, file=sys.stderr, flush=True)
    sys.exit(SKIP)


def inside():
    return os.environ.get(INSIDE_MARK) == "1"


def enter():
    """Re-run this process inside fresh namespaces; returns only when already inside."""
    if inside():
        return
    if os.geteuid() != 0:
        _skip("end-to-end tests need root for a private network namespace")
    unshare = shutil.which("unshare")
    if unshare is None:
        _skip("unshare (util-linux) is not installed")
    probe = subprocess.run([unshare, "--mount", "--net", "--propagation", "private", "true"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        _skip("unshare --mount --net failed: " + probe.stderr.strip())
    for tool in ("ip", "mount", "openssl", "Xvfb", "dbus-daemon", "xdotool", "xwininfo",
                 "xprop", "gio", "curl"):
        if shutil.which(tool) is None:
            _skip(tool + " is not installed (scripts/setup installs it)")
    env = dict(os.environ)
    env[INSIDE_MARK] = "1"
    cmd = [unshare, "--mount", "--net", "--propagation", "private", "--",
           sys.executable] + sys.argv
    sys.stdout.flush()
    sys.stderr.flush()
    result = subprocess.run(cmd, env=env)
    rc = result.returncode
    if rc < 0:  # killed by a signal: report as failure, never as a pass
        rc = 128 - rc
    sys.exit(rc)


def _run(*cmd):
    subprocess.run(cmd, check=True, capture_output=True, text=True)


def prepare_network(workdir):
    """Loopback, a veth pair with a documentation address, hosts file and CA bundle.

    Returns the path of the test CA certificate and the server certificate/key pair.
    """
    if not inside():
        raise RuntimeError("prepare_network() outside the private namespace")
    _run("ip", "link", "set", "lo", "up")
    _run("ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1")
    _run("ip", "addr", "add", "192.0.2.1/32", "dev", "v0")
    _run("ip", "link", "set", "v0", "up")
    _run("ip", "link", "set", "v1", "up")

    hosts = os.path.join(workdir, "hosts")
    with open(hosts, "w") as f:
        f.write("127.0.0.1 localhost " + " ".join(TEST_HOSTS) + "\n")
        f.write("::1 localhost ip6-localhost\n")
    _run("mount", "--bind", hosts, "/etc/hosts")

    # Xvfb compiles its keymap into /var/lib/xkb/server-<display>.xkm. Every namespace has
    # display :0 to itself (the X socket is abstract, so per network namespace), and servers
    # of tests running side by side would write and delete each other's keymap file, which
    # kills one of them at start ("Failed to activate virtual core keyboard").
    keymaps = os.path.join(workdir, "xkb")
    os.makedirs(keymaps, exist_ok=True)
    _run("mount", "--bind", keymaps, XKB_OUTPUT)

    certs = make_certificates(os.path.join(workdir, "pki"))
    bundle = os.path.join(workdir, "ca-certificates.crt")
    with open(bundle, "w") as out:
        if os.path.exists(SYSTEM_BUNDLE):
            with open(SYSTEM_BUNDLE) as system:
                out.write(system.read())
        with open(certs["ca"]) as ca:
            out.write("\n" + ca.read())
    if not os.path.exists(SYSTEM_BUNDLE):
        os.makedirs(os.path.dirname(SYSTEM_BUNDLE), exist_ok=True)
        open(SYSTEM_BUNDLE, "a").close()
    _run("mount", "--bind", bundle, SYSTEM_BUNDLE)
    return certs


def make_certificates(directory):
    """A CA and a server certificate for every test name (and 127.0.0.1), made now."""
    os.makedirs(directory, exist_ok=True)
    p = lambda name: os.path.join(directory, name)
    _run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", p("ca.key"), "-out", p("ca.crt"), "-days", "3",
         "-subj", "/CN=Kalmora end-to-end test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    _run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", p("server.key"), "-out", p("server.csr"),
         "-subj", "/CN=admin.kalmora.de")
    sans = ",".join("DNS:" + h for h in TEST_HOSTS) + ",IP:127.0.0.1"
    with open(p("server.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=" + sans + "\n")
    _run("openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.crt"),
         "-CAkey", p("ca.key"), "-CAcreateserial", "-out", p("server.crt"), "-days", "2",
         "-extfile", p("server.ext"))
    return {"ca": p("ca.crt"), "cert": p("server.crt"), "key": p("server.key")}
