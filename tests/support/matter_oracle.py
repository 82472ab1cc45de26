#!/usr/bin/env python3
"""An independent reckoning of what the device's Matter commissioning data
must be, in Python's standard library alone: the SPAKE2+ verifier from a
passcode (PBKDF2-HMAC-SHA-256, then P-256 arithmetic on plain integers),
P-256 point operations, and the onboarding codes (QR text and manual code).

Usage:
  matter_oracle.py verifier PASSCODE SALT_HEX ITERATIONS   -> w0 hex, w1 hex, verifier hex (97 bytes)
  matter_oracle.py reduce HEX                              -> HEX mod n (32 bytes)
  matter_oracle.py mul SCALAR_HEX POINT_HEX|G              -> scalar x point (65 bytes)
  matter_oracle.py addmul A_HEX P1_HEX|G B_HEX P2_HEX|G    -> a P1 + b P2
  matter_oracle.py qr VID PID FLOW CAPS DISCRIMINATOR PASSCODE
  matter_oracle.py manual VID PID FLOW DISCRIMINATOR PASSCODE
"""
import hashlib
import sys

P = 2**256 - 2**224 + 2**192 + 2**96 - 1
N = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
A = P - 3
B = 0x5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B
G = (0x6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296,
     0x4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5)


def add(p1, p2):
    if p1 is None:
        return p2
    if p2 is None:
        return p1
    (x1, y1), (x2, y2) = p1, p2
    if x1 == x2 and (y1 + y2) % P == 0:
        return None
    if p1 == p2:
        lam = (3 * x1 * x1 + A) * pow(2 * y1, -1, P) % P
    else:
        lam = (y2 - y1) * pow(x2 - x1, -1, P) % P
    x3 = (lam * lam - x1 - x2) % P
    return (x3, (lam * (x1 - x3) - y1) % P)


def mul(k, point):
    result = None
    while k:
        if k & 1:
            result = add(result, point)
        point = add(point, point)
        k >>= 1
    return result


def point_hex(point):
    return "04" + point[0].to_bytes(32, "big").hex() + point[1].to_bytes(32, "big").hex()


def parse_point(text):
    if text == "G":
        return G
    raw = bytes.fromhex(text)
    assert raw[0] == 4 and len(raw) == 65
    point = (int.from_bytes(raw[1:33], "big"), int.from_bytes(raw[33:], "big"))
    assert (point[1] ** 2 - point[0] ** 3 - A * point[0] - B) % P == 0
    return point


def verifier(passcode, salt, iterations):
    ws = hashlib.pbkdf2_hmac("sha256", passcode.to_bytes(4, "little"), salt, iterations, 80)
    w0 = int.from_bytes(ws[:40], "big") % N
    w1 = int.from_bytes(ws[40:], "big") % N
    return w0, w1, w0.to_bytes(32, "big").hex() + point_hex(mul(w1, G))


BASE38 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-."


def qr(vid, pid, flow, caps, discriminator, passcode):
    fields = [(0, 3), (vid, 16), (pid, 16), (flow, 2), (caps, 8), (discriminator, 12), (passcode, 27), (0, 4)]
    bits, shift = 0, 0
    for value, width in fields:
        assert 0 <= value < (1 << width)
        bits |= value << shift
        shift += width
    payload = bits.to_bytes(11, "little")
    text = ""
    for i in range(0, len(payload), 3):
        chunk = payload[i:i + 3]
        value = int.from_bytes(chunk, "little")
        for _ in range({3: 5, 2: 4, 1: 2}[len(chunk)]):
            text += BASE38[value % 38]
            value //= 38
    return "MT:" + text




def verhoeff(digits):
    d = [[0, 1, 2, 3, 4, 5, 6, 7, 8, 9], [1, 2, 3, 4, 0, 6, 7, 8, 9, 5], [2, 3, 4, 0, 1, 7, 8, 9, 5, 6],
         [3, 4, 0, 1, 2, 8, 9, 5, 6, 7], [4, 0, 1, 2, 3, 9, 5, 6, 7, 8], [5, 9, 8, 7, 6, 0, 4, 3, 2, 1],
         [6, 5, 9, 8, 7, 1, 0, 4, 3, 2], [7, 6, 5, 9, 8, 2, 1, 0, 4, 3], [8, 7, 6, 5, 9, 3, 2, 1, 0, 4],
         [9, 8, 7, 6, 5, 4, 3, 2, 1, 0]]
    p = [[0, 1, 2, 3, 4, 5, 6, 7, 8, 9], [1, 5, 7, 6, 2, 8, 3, 0, 9, 4]]
    for i in range(2, 8):
        p.append([p[1][p[i - 1][j]] for j in range(10)])
    inv = [0, 4, 3, 2, 1, 5, 6, 7, 8, 9]
    c = 0
    for i, ch in enumerate(reversed(digits)):
        c = d[c][p[(i + 1) % 8][int(ch)]]
    return str(inv[c])


def manual(vid, pid, flow, discriminator, passcode):
    short = discriminator >> 8
    long_form = flow != 0
    text = str((int(long_form) << 2) | (short >> 2))
    text += "%05d" % (((short & 3) << 14) | (passcode & 0x3FFF))
    text += "%04d" % (passcode >> 14)
    if long_form:
        text += "%05d%05d" % (vid, pid)
    return text + verhoeff(text)


def main(argv):
    cmd, args = argv[1], argv[2:]
    if cmd == "verifier":
        w0, w1, v = verifier(int(args[0]), bytes.fromhex(args[1]), int(args[2]))
        print(w0.to_bytes(32, "big").hex(), w1.to_bytes(32, "big").hex(), v)
    elif cmd == "reduce":
        print((int(args[0], 16) % N).to_bytes(32, "big").hex())
    elif cmd == "mul":
        print(point_hex(mul(int(args[0], 16), parse_point(args[1]))))
    elif cmd == "addmul":
        print(point_hex(add(mul(int(args[0], 16), parse_point(args[1])), mul(int(args[2], 16), parse_point(args[3])))))
    elif cmd == "qr":
        print(qr(*[int(a, 0) for a in args]))
    elif cmd == "manual":
        print(manual(*[int(a, 0) for a in args]))
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
