#!/usr/bin/python3
"""Reads or changes one parameter of the running unit over frontd's message queues.

    cfgmgr_client.py [--wait SECONDS] get PARAM [CONFIG]
    cfgmgr_client.py set PARAM VALUE [CONFIG]

PARAM is a parameter ID (0x46020000 or decimal), VALUE an integer, CONFIG a configuration ID
(0, the active configuration, when left out). The queues are those of the unit under the root
prefix KX9_ROOT. A get prints the value: a number, or the text of a text parameter (System Name,
MAC Address); an ID that frontd answers with an error (no such parameter) is reported as an error.
A set prints nothing (frontd does not answer sets). A get waits up to SECONDS (default 2) for each
answer. Exit status 0 on success, 1 when the unit does not answer or answers with an error, 2 for
a usage error.

Runs on Debian's python3-sysv-ipc (/usr/bin/python3).
"""
import os
import random
import re
import struct
import sys
import time

import sysv_ipc

REQUEST_GET = 1
REQUEST_SET = 2
REPLY_GET = 10
REQUEST_STREAM_GET = 24
REPLY_STREAM_HEADER = 25
REPLY_STREAM_DATA = 26
CLASS_INTEGER = 0
CLASS_STRING = 1
KEY_PATHS = {"config": "/usr/local/bin/frontd.elf", "webui": "/usr/local/bin/tetherd.elf"}
DEFAULT_WAIT_S = 2.0
# The one list of the unit's parameters, beside this script in the tree.
CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "params", "param_catalogue.def")


class NoAnswer(Exception):
    pass


def queue(name):
    path = os.environ.get("KX9_ROOT", "") + KEY_PATHS[name]
    if not os.path.exists(path):
        raise sysv_ipc.ExistentialError("no queue key " + path)
    return sysv_ipc.MessageQueue(sysv_ipc.ftok(path, 0, silence_warning=True))


def number(text):
    value = int(text, 0)
    if value < -(1 << 31) or value > 0xFFFFFFFF:
        raise ValueError(text)
    return value & 0xFFFFFFFF


def receive(q, mtype, wait_s, wanted, id_word=0):
    """The first message of the type whose word `id_word` is the request ID `wanted` (others are
    left-overs of requests that gave up, dropped), within wait_s seconds."""
    deadline = time.monotonic() + wait_s
    while True:
        try:
            message, _ = q.receive(block=False, type=mtype)
        except sysv_ipc.BusyError:
            if time.monotonic() >= deadline:
                raise NoAnswer()
            time.sleep(0.01)
            continue
        at = 4 * id_word
        if len(message) >= at + 4 and struct.unpack(">I", message[at:at + 4])[0] == wanted:
            return message


def simple_get(requests, replies, param, config, wait_s):
    request_id = random.randrange(1, 1 << 31)
    requests.send(struct.pack(">5I", config, param, 0, request_id, 0), block=False, type=REQUEST_GET)
    message = receive(replies, REPLY_GET, wait_s, request_id, id_word=3)
    words = struct.unpack(">7I", message[:28].ljust(28, b"\0"))
    return words[2] - (1 << 32) if words[2] & 0x80000000 else words[2]


def stream_get(requests, param, config, wait_s):
    """frontd's stored value of the parameter: ("text", str), ("number", None), or None for its
    error answer (no value of that ID in that configuration)."""
    request_id = random.randrange(1, 1 << 31)
    requests.send(struct.pack(">5I", request_id, config, param, 0, 0), block=False, type=REQUEST_STREAM_GET)
    header = receive(requests, REPLY_STREAM_HEADER, wait_s, request_id)
    length = struct.unpack(">I", header[4:8].ljust(4, b"\0"))[0]
    if length == 0:
        return None
    payload = receive(requests, REPLY_STREAM_DATA, wait_s, request_id)
    # Request word, class ID, configuration ID, parameter ID, parameter kind, then the value.
    class_id = struct.unpack(">I", payload[4:8].ljust(4, b"\0"))[0]
    if class_id == CLASS_STRING:
        return ("text", payload[20:].split(b"\0", 1)[0].decode("latin-1"))
    return ("number", None)


def in_catalogue(param):
    """True when the parameter list names the ID (a family's generic ID has no stored value of its
    own: frontd answers it from the copy in use); None when the list is not there."""
    try:
        with open(CATALOGUE, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None
    for match in re.finditer(r"^KX9_[A-Z_]+\((0x[0-9A-Fa-f]+)", text, re.M):
        if int(match.group(1), 16) == param:
            return True
    return False


def main(argv):
    args = argv[1:]
    wait_s = DEFAULT_WAIT_S
    try:
        if len(args) >= 2 and args[0] == "--wait":
            wait_s = float(args[1])
            if not 0 < wait_s <= 3600:
                raise ValueError(args[1])
            args = args[2:]
        if len(args) >= 2 and args[0] == "get" and len(args) <= 3:
            param, value, config = number(args[1]), 0, number(args[2]) if len(args) == 3 else 0
        elif len(args) >= 3 and args[0] == "set" and len(args) <= 4:
            param, value, config = number(args[1]), number(args[2]), number(args[3]) if len(args) == 4 else 0
        else:
            raise ValueError("usage")
    except ValueError:
        sys.stderr.write(__doc__)
        return 2
    try:
        requests = queue("config")
        replies = queue("webui")
    except sysv_ipc.Error as e:
        sys.stderr.write("cfgmgr_client: the unit's queues are not there (%s)\n" % e)
        return 1
    if args[0] == "set":
        request_id = random.randrange(1, 1 << 31)
        requests.send(struct.pack(">5I", config, param, value, request_id, 0), block=False, type=REQUEST_SET)
        return 0
    try:
        stored = stream_get(requests, param, config, wait_s)
        if stored is not None and stored[0] == "text":
            print(stored[1])
            return 0
        if stored is None and in_catalogue(param) is not True:
            sys.stderr.write("cfgmgr_client: frontd answered 0x%08X with an error: no such parameter in "
                             "configuration %d\n" % (param, config))
            return 1
        print(simple_get(requests, replies, param, config, wait_s))
        return 0
    except NoAnswer:
        sys.stderr.write("cfgmgr_client: no answer within %g s\n" % wait_s)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
