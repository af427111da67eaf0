#!/usr/bin/python3
"""An FTP server on loopback for the tests: one user with a home folder.

    ftp_peer.py ROOT USER PASSWORD [--die-after BYTES] [--throttle BYTES_PER_SECOND] [--tls FOLDER]

Prints "PORT n" once listening, serves until its standard input closes. With --die-after
the whole server ends (connections dropped) once a download has sent that many bytes.
With --tls it asks for TLS on the control and data connections (AUTH TLS), with a
throw-away certificate for 127.0.0.1 in FOLDER/cert.pem that clients trust as authority.
"""
import os
import subprocess
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    die_after = None
    if "--die-after" in sys.argv:
        die_after = int(sys.argv[sys.argv.index("--die-after") + 1])
    throttle = 0
    if "--throttle" in sys.argv:
        throttle = int(sys.argv[sys.argv.index("--throttle") + 1])

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")

    # Over TLS the data connections are TLS too: the handler below must keep the TLS data
    # handler's behaviour, or the server answers a client's data handshake in the clear.
    tls = "--tls" in sys.argv
    data_bases = (ThrottledDTPHandler,)
    if tls:
        from pyftpdlib.handlers import TLS_DTPHandler
        data_bases = (TLS_DTPHandler, ThrottledDTPHandler)

    class DroppingDTP(*data_bases):
        sent = 0
        read_limit = throttle
        write_limit = throttle

        def send(self, data):
            n = super().send(data)
            DroppingDTP.sent += n or 0
            if die_after is not None and DroppingDTP.sent >= die_after:
                os._exit(0)
            return n

        def readable(self):
            # pyftpdlib takes bytes that reach a data connection before its transfer command
            # for a hang-up and closes it; over TLS the client's handshake comes first there.
            if getattr(self, "_ssl_accepting", False):
                return True
            return super().readable()

    handler = FTPHandler
    if tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        folder = sys.argv[sys.argv.index("--tls") + 1]
        cert = os.path.join(folder, "cert.pem")
        key = os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        handler = TLS_FTPHandler
        handler.certfile = cert
        handler.keyfile = key
        handler.tls_control_required = True
        handler.tls_data_required = True
    handler.authorizer = authorizer
    handler.dtp_handler = DroppingDTP
    handler.use_sendfile = False
    handler.passive_ports = None
    handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
