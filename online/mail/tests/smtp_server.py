"""SMTP server for the mail tests: implicit TLS on one port, STARTTLS on another, AUTH PLAIN,
LOGIN and XOAUTH2 for one account. Each accepted message is written to the output folder."""
import asyncio
import base64
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

out_dir, cert, key, user, password, token, port_tls, port_starttls = sys.argv[1:9]
# The largest message accepted; 0 keeps aiosmtpd's default (32 MiB).
data_limit = int(sys.argv[9]) if len(sys.argv) > 9 and int(sys.argv[9]) > 0 else 33554432


class Handler:
    async def handle_DATA(self, server, session, envelope):
        n = len([f for f in os.listdir(out_dir) if f.endswith(".eml")])
        path = os.path.join(out_dir, "%05d.eml" % n)
        head = "X-Envelope-From: %s\r\nX-Envelope-To: %s\r\n" % (envelope.mail_from, ",".join(envelope.rcpt_tos))
        with open(path + ".tmp", "wb") as f:
            f.write(head.encode())
            f.write(envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 OK"

    async def auth_XOAUTH2(self, server, args):
        if len(args) > 1:
            blob = base64.b64decode(args[1])
        else:
            blob = await server.challenge_auth("")
            if not isinstance(blob, bytes):
                return AuthResult(success=False, handled=False)
        expected = ("user=%s\x01auth=Bearer %s\x01\x01" % (user, token)).encode()
        return AuthResult(success=blob == expected, handled=False, auth_data=blob)


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False)
    return AuthResult(success=False, handled=False)


ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.minimum_version = ssl.TLSVersion.TLSv1_2
ctx.load_cert_chain(cert, key)

implicit = Controller(Handler(), hostname="127.0.0.1", port=int(port_tls), ssl_context=ctx,
                      server_hostname="127.0.0.1", authenticator=authenticator,
                      auth_require_tls=False, decode_data=False, data_size_limit=data_limit)
starttls = Controller(Handler(), hostname="127.0.0.1", port=int(port_starttls), tls_context=ctx,
                      require_starttls=True, authenticator=authenticator, auth_require_tls=True,
                      decode_data=False, data_size_limit=data_limit)
# The readiness probe of the implicit controller must not check our test certificate.
implicit.ssl_context = ctx
try:
    implicit.start()
except Exception:
    pass
starttls.start()
print("READY", flush=True)
loop = asyncio.new_event_loop()
try:
    while True:
        loop.run_until_complete(asyncio.sleep(3600))
except KeyboardInterrupt:
    pass
