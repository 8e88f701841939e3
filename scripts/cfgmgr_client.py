#!/usr/bin/python3
"""Reads or changes one parameter of the running unit over frontd's message queues.

    cfgmgr_client.py get PARAM [CONFIG]
    cfgmgr_client.py set PARAM VALUE [CONFIG]

PARAM is a parameter ID (0x46020000 or decimal), VALUE an integer, CONFIG a configuration ID
(0, the active configuration, when left out). The queues are those of the unit under the root
prefix KX9_ROOT. A get prints the value; a set prints nothing (frontd does not answer sets).
Exit status 0 on success, 1 when the unit does not answer, 2 for a usage error.

Runs on Debian's python3-sysv-ipc (/usr/bin/python3).
"""
import os
import random
import struct
import sys
import time

import sysv_ipc

REQUEST_GET = 1
REQUEST_SET = 2
REPLY_GET = 10
KEY_PATHS = {"config": "/usr/local/bin/frontd.elf", "webui": "/usr/local/bin/tetherd.elf"}
TIMEOUT_S = 2.0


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


def main(argv):
    try:
        if len(argv) >= 3 and argv[1] == "get" and len(argv) <= 4:
            param, value, config = number(argv[2]), 0, number(argv[3]) if len(argv) == 4 else 0
        elif len(argv) >= 4 and argv[1] == "set" and len(argv) <= 5:
            param, value, config = number(argv[2]), number(argv[3]), number(argv[4]) if len(argv) == 5 else 0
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
    request_id = random.randrange(1, 1 << 31)
    body = struct.pack(">5I", config, param, value, request_id, 0)
    if argv[1] == "set":
        requests.send(body, block=False, type=REQUEST_SET)
        return 0
    requests.send(body, block=False, type=REQUEST_GET)
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            message, _ = replies.receive(block=False, type=REPLY_GET)
        except sysv_ipc.BusyError:
            time.sleep(0.01)
            continue
        words = struct.unpack(">7I", message[:28].ljust(28, b"\0"))
        if words[3] == request_id:
            reply = words[2] - (1 << 32) if words[2] & 0x80000000 else words[2]
            print(reply)
            return 0
    sys.stderr.write("cfgmgr_client: no answer within %.0f s\n" % TIMEOUT_S)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
