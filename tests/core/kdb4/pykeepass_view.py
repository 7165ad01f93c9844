"""Prints what pykeepass reads from a KDBX file, in the test's peer form.

usage: pykeepass_view.py DB PASSWORD_FILE [KEYFILE]
"""
import base64
import hashlib
import json
import sys

from pykeepass import PyKeePass

STANDARD = ("Title", "UserName", "Password", "URL", "Notes")


def b64(uuid):
    return base64.b64encode(uuid.bytes).decode()


def entry_view(e):
    custom = {k: (v or "") for k, v in e.custom_properties.items()}
    return {
        "uuid": b64(e.uuid),
        "title": e.title or "",
        "username": e.username or "",
        "password": e.password or "",
        "url": e.url or "",
        "notes": e.notes or "",
        "custom": custom,
        "history": [h.password or "" for h in e.history],
        "attachments": sorted(
            ({"name": a.filename, "sha256": hashlib.sha256(a.data).hexdigest()} for a in e.attachments),
            key=lambda a: a["name"],
        ),
    }


def group_view(g):
    return {
        "uuid": b64(g.uuid),
        "name": g.name or "",
        "entries": [entry_view(e) for e in g.entries],
        "groups": [group_view(s) for s in g.subgroups],
    }


def main():
    with open(sys.argv[2], encoding="utf-8") as f:
        password = f.read()
    keyfile = sys.argv[3] if len(sys.argv) > 3 else None
    kp = PyKeePass(sys.argv[1], password=password, keyfile=keyfile)
    print(json.dumps(group_view(kp.root_group)))


main()
