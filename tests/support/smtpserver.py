#!/usr/bin/python3
"""An SMTP server for tests on 127.0.0.1 (aiosmtpd).

    smtpserver.py OUT_DIR [--user NAME]

Listens on a free port and prints that port on a line of its own once it
accepts connections. When --user is given, AUTH LOGIN (and PLAIN) is offered
on the plain connection and only that user with the password from the
environment variable SMTP_TEST_PASSWORD is accepted; mail is then refused
without login. Every message received is stored as OUT_DIR/<n>.eml (the
bytes as received, dot-stuffing removed) with OUT_DIR/<n>.json beside it:
{"mail_from": ..., "rcpt_tos": [...], "login": ...}. The .json file is
written last, so its presence means the message is complete. Runs until it
is terminated.
"""

import argparse
import asyncio
import json
import logging
import os
import signal
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out_dir, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        login = session.auth_data
        if isinstance(login, bytes):
            login = login.decode()
        meta = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login}
        with open(base + ".json.part", "w") as f:
            json.dump(meta, f)
        os.replace(base + ".json.part", base + ".json")
        return "250 Message accepted for delivery"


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
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)

    store = Store(args.out_dir)
    options = {"decode_data": False, "hostname": "smtp.test"}
    if args.user:
        password = os.environ.get("SMTP_TEST_PASSWORD", "")
        options.update(authenticator=make_authenticator(args.user, password),
                       auth_require_tls=False, auth_required=True)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(store, loop=loop, **options), host="127.0.0.1", port=0))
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
