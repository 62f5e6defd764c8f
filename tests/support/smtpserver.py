#!/usr/bin/python3
"""An SMTP server for tests on 127.0.0.1 (aiosmtpd).

    smtpserver.py OUT_DIR [--user NAME] [--cert PEM --key PEM [--implicit-tls]]

Listens on a free port and prints that port on a line of its own once it
accepts connections. When --user is given, AUTH LOGIN (and PLAIN) is offered
and only that user with the password from the environment variable
SMTP_TEST_PASSWORD is accepted; mail is then refused without login. Without
a certificate, login is offered on the plain connection. With --cert and
--key, STARTTLS is offered and login only after it; with --implicit-tls as
well, the connection is TLS from its first byte (as on port 465).

Every message received is stored as OUT_DIR/<n>.eml (the bytes as received,
dot-stuffing removed) with OUT_DIR/<n>.json beside it: {"mail_from": ...,
"rcpt_tos": [...], "login": ..., "tls": true|false}. The .json file is
written last, so its presence means the message is complete. Every command
verb received is appended to OUT_DIR/commands.log, one a line, with " tls"
after it when it came encrypted (never the login's user or password, which
are not commands). Runs until it is terminated.
"""

import argparse
import asyncio
import json
import logging
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, out_dir, implicit_tls):
        self.out_dir = out_dir
        self.implicit_tls = implicit_tls
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out_dir, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        login = session.auth_data
        if isinstance(login, bytes):
            login = login.decode()
        tls = self.implicit_tls or server._tls_protocol is not None
        meta = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login, "tls": tls}
        with open(base + ".json.part", "w") as f:
            json.dump(meta, f)
        os.replace(base + ".json.part", base + ".json")
        return "250 Message accepted for delivery"


class RecordingSMTP(SMTP):
    """Writes every command verb to commands.log before it is handled."""

    def __init__(self, *args, log_path, implicit_tls, **kwargs):
        super().__init__(*args, **kwargs)
        self._log_path = log_path
        self._implicit_tls = implicit_tls
        for verb, method in list(self._smtp_methods.items()):
            self._smtp_methods[verb] = self._recorded(verb, method)

    def _recorded(self, verb, method):
        async def handle(arg):
            encrypted = self._implicit_tls or self._tls_protocol is not None
            with open(self._log_path, "a") as f:
                f.write(verb + (" tls" if encrypted else "") + "\n")
            return await method(arg)
        return handle


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)
    return authenticate


def main():
    # Login without TLS is what the tests exercise.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("--user")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    implicit = bool(context) and args.implicit_tls
    store = Store(args.out_dir, implicit)
    options = {"decode_data": False, "hostname": "smtp.test",
               "log_path": os.path.join(args.out_dir, "commands.log"), "implicit_tls": implicit}
    if context and not implicit:
        options.update(tls_context=context)
    if args.user:
        password = os.environ.get("SMTP_TEST_PASSWORD", "")
        # Login only over TLS when the server has a certificate.
        options.update(authenticator=make_authenticator(args.user, password),
                       auth_require_tls=bool(context) and not implicit, auth_required=True)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(
        loop.create_server(lambda: RecordingSMTP(store, loop=loop, **options), host="127.0.0.1", port=0,
                           ssl=context if implicit else None))
    port = server.sockets[0].getsockname()[1]
    print(port, flush=True)
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, loop.stop)
    try:
        loop.run_forever()
    finally:
        server.close()
        loop.run_until_complete(server.wait_closed())
        loop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
