#!/usr/bin/python3
"""An SMTP server on loopback for the tests: STARTTLS required, AUTH LOGIN for one user.

    smtp_peer.py FOLDER USER PASSWORD [--delay SECONDS]

Makes a throw-away certificate for 127.0.0.1 (FOLDER/cert.pem, which clients trust as
their authority), prints "PORT n" once listening, writes every message it accepts to
FOLDER/msg-N.eml with its envelope in FOLDER/msg-N.env, serves until standard input closes.
With --delay it waits that long before it answers a message's data, as a slow server does.
"""
import asyncio
import os
import socket
import ssl
import subprocess
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def main():
    folder, user, password = sys.argv[1:4]
    delay = 0.0
    if "--delay" in sys.argv:
        delay = float(sys.argv[sys.argv.index("--delay") + 1])
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    class Saver:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            if delay:
                await asyncio.sleep(delay)
            Saver.count += 1
            base = os.path.join(folder, "msg-%d" % Saver.count)
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content)
            with open(base + ".env", "w") as f:
                f.write("FROM %s\n" % envelope.mail_from)
                for r in envelope.rcpt_tos:
                    f.write("RCPT %s\n" % r)
                f.write("TLS %s\n" % ("yes" if session.ssl else "no"))
            return "250 Message accepted"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)

    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    controller = Controller(Saver(), hostname="127.0.0.1", port=port, tls_context=context, require_starttls=True,
                            authenticator=authenticator, auth_required=True, auth_require_tls=True)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
