#!/usr/bin/env python3
"""Worst-case stack depth of every thread of the chip image, against the
stack size the firmware gives it; exits 1 when a thread's stack is known
to overflow or when the image creates a thread the analysis does not know.

    stack_report.py IMAGE.elf BUILD_DIR APPLICATIONS.cc THREADS.txt [--out FILE]

- Frames: GCC's stack usage of each function (-fstack-usage, read from the
  -fcallgraph-info=su files of BUILD_DIR, which key it by the function's
  symbol); for code built without it (the C library, the compiler's
  runtime) the frame is read from the function's prologue in the image.
- Calls: the disassembly of the linked image (arm-none-eabi-objdump): calls,
  tail calls and the linker's long-call veneers.
- Threads: the rows of the service and start-up hook tables (the generated
  APPLICATIONS.cc) and THREADS.txt, which names each function that creates a
  thread. A caller of a thread-creating function that THREADS.txt does not
  name fails the analysis.
- A thread's worst case: its task chain (the kernel's task entry, the
  thread layer's body, the entry), each step's deepest path, plus what an
  exception leaves on the thread's stack: the core's frame and the context
  PendSV saves below it, 72 bytes, or 208 with the FPU part for a thread
  that reaches an FPU instruction; the handlers themselves run on the main
  stack.
- The formatter's floating-point conversions (format_float) hold the exact
  decimal expansion of a double in their frame; a thread reaches them only
  by formatting a floating-point value. The verdict is on the depth without
  them; the table also gives the depth with them ("+float") and warns where
  that does not fit: such a thread must not format floating-point values.
  The report lists the image's constant strings with such a conversion.
- The crash path (from its entry, __vetu_crash_implementation) ends the
  system; the verdict is on the depth without it, the table also gives the
  depth with a crash report at the deepest crash site ("+crash"), and warns
  where that does not fit.
- Bounds: a call through a pointer or a recursion on the way makes the
  figure a lower bound; the report names the functions.
"""
import argparse
import os
import re
import struct
import subprocess
import sys

# What an exception leaves on a task's stack: the core's frame (8 words, 26
# with the FPU part, and an alignment word) and PendSV's save (r4 to r11 and
# the exception return value, s16 to s31 for a task with an FPU context).
EXCEPTION_FRAME_FPU = (26 + 1) * 4 + (9 + 16) * 4
EXCEPTION_FRAME = (8 + 1) * 4 + 9 * 4

CRASH_ENTRY = "__vetu_crash_implementation"
# The formatter's floating-point conversions: the exact decimal expansion of
# a double lives in their frame. A thread reaches them only by formatting a
# floating-point value, which also gives it an FPU context.
FLOAT_FORMAT = "format_float"

# The calls that fix a new thread's stack: a function calling one of them
# creates a thread (or is the thread layer's plumbing).
CREATORS = ["vetu_thread_alloc_ex", "vetu_thread_alloc_service", "vetu_thread_alloc", "vetu_thread_set_stack_size",
            "xTaskCreateStatic"]


def run(*cmd, stdin=None):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, input=stdin).stdout


def read_frames(build_dir):
    """symbol -> (bytes, bounded) from the .ci files."""
    frames = {}
    node = re.compile(r'node: \{ title: "([^"]+)" label: "[^"]*?\\n(\d+) bytes \(([a-z,]+)\)"')
    for root, _dirs, files in os.walk(build_dir):
        for name in files:
            if not name.endswith(".ci"):
                continue
            with open(os.path.join(root, name), errors="replace") as f:
                for m in node.finditer(f.read()):
                    size = int(m.group(2))
                    bounded = m.group(3) != "dynamic"
                    old = frames.get(m.group(1))
                    if old is None or size > old[0]:
                        frames[m.group(1)] = (size, bounded and (old is None or old[1]))
    return frames


def disassemble(elf):
    """symbol -> {'calls': set, 'indirect': bool, 'prologue': bytes}."""
    funcs = {}
    cur = None
    head = re.compile(r"^([0-9a-f]+) <(.+)>:$")
    insn = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$")
    target = re.compile(r"<([^>+]+)(\+0x[0-9a-f]+)?>")
    for line in run("arm-none-eabi-objdump", "-d", "--no-show-raw-insn", elf).splitlines():
        m = head.match(line)
        if m:
            cur = m.group(2)
            veneer = re.match(r"^__(.+)_veneer$", cur)
            funcs[cur] = {"calls": set(), "indirect": False, "prologue": 0, "count": 0, "fpu": False}
            if veneer:
                funcs[cur]["calls"].add(veneer.group(1))
                funcs[cur]["veneer"] = True
            continue
        m = insn.match(line)
        if not m or cur is None:
            continue
        f = funcs[cur]
        op, args = m.group(1), m.group(2)
        f["count"] += 1
        if f.get("veneer"):
            continue
        base = op.split(".")[0]
        if base.startswith("v") and base not in ("vpush", "vpop"):
            f["fpu"] = True
        t = target.search(args)
        if base == "bl" and t:
            f["calls"].add(t.group(1))
        elif base == "blx":
            if t:
                f["calls"].add(t.group(1))
            else:
                f["indirect"] = True
        elif base == "bx" and not args.startswith("lr"):
            f["indirect"] = True
        elif re.match(r"^b(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?$", base) and t:
            if t.group(1) != cur:
                f["calls"].add(t.group(1))
        elif base in ("mov", "ldr") and args.startswith("pc,") and "sp" not in args:
            f["indirect"] = True
        # The prologue: the first pushes and stack adjustments.
        if f["count"] <= 6:
            regs = re.match(r"^\{(.*)\}", args)
            if base in ("push", "stmdb") and (base == "push" or args.startswith("sp!")):
                regs = re.search(r"\{(.*)\}", args)
                if regs:
                    f["prologue"] += 4 * count_regs(regs.group(1))
            elif base == "vpush" and regs:
                n = count_regs(regs.group(1))
                f["prologue"] += n * (8 if regs.group(1).strip().startswith("d") else 4)
            elif base in ("sub", "subw") and args.startswith("sp,"):
                imm = re.search(r"#(\d+)", args)
                if imm:
                    f["prologue"] += int(imm.group(1))
    return funcs


def count_regs(text):
    n = 0
    for part in text.split(","):
        part = part.strip()
        m = re.match(r"^[rsd](\d+)-[rsd](\d+)$", part)
        if m:
            n += int(m.group(2)) - int(m.group(1)) + 1
        elif part:
            n += 1
    return n


def demangle_all(names):
    out = run("arm-none-eabi-c++filt", stdin="\n".join(names) + "\n").splitlines()
    return dict(zip(names, out))


class Graph:
    """The call graph; calls into the functions of `cut` are left out."""

    def __init__(self, funcs, frames, cut=frozenset()):
        self.funcs = funcs
        self.cut = cut
        self.frames = frames
        self.memo = {}
        self.active = set()
        self.estimated = set()

    def frame(self, name):
        if name in self.frames:
            return self.frames[name][0]
        f = self.funcs.get(name)
        if f is None:
            return 0
        self.estimated.add(name)
        return f["prologue"]

    def worst(self, name):
        """(depth, path, functions calling through pointers, recursive
        functions, functions with frames of unbounded size) of the deepest
        path from `name`. A recursion counts once around: the figure is then
        a lower bound, and the recursive function is named."""
        if name in self.memo:
            return self.memo[name]
        if name in self.active:
            return (0, [], frozenset(), frozenset({name}), frozenset())
        self.active.add(name)
        f = self.funcs.get(name, {"calls": set(), "indirect": False})
        best = (0, [])
        indirect = {name} if f["indirect"] else set()
        recursive = set()
        dynamic = set() if self.frames.get(name, (0, True))[1] else {name}
        for callee in sorted(f["calls"] - self.cut):
            d = self.worst(callee)
            indirect |= d[2]
            recursive |= d[3]
            dynamic |= d[4]
            if d[0] > best[0]:
                best = (d[0], d[1])
        self.active.discard(name)
        result = (self.frame(name) + best[0], [name] + best[1], frozenset(indirect), frozenset(recursive),
                  frozenset(dynamic))
        self.memo[name] = result
        return result

    def reachable(self, names):
        seen = set()
        todo = list(names)
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            todo.extend(self.funcs.get(n, {"calls": set()})["calls"] - self.cut)
        return seen

    def chain(self, names):
        """The worst case of a task chain: each step's own deepest path, or
        the step's frame plus the next step's worst case."""
        if not names:
            return (0, [], set(), set(), set())
        head = names[0]
        own = self.worst(head)
        rest = self.chain(names[1:])
        via = (self.frame(head) + rest[0], [head] + rest[1], rest[2], rest[3], rest[4])
        # The step's own call through a pointer is the chain's next step.
        ind = (own[2] - {head}) | via[2] if len(names) > 1 else own[2]
        deepest = own if own[0] >= via[0] else via
        return (deepest[0], deepest[1], ind, own[3] | via[3], own[4] | via[4])


def float_formats(elf):
    """The image's constant strings with a floating-point conversion."""
    data = subprocess.run(["arm-none-eabi-objcopy", "-O", "binary", "-j", ".rodata", elf, "/dev/stdout"],
                          check=True, capture_output=True).stdout
    conversion = re.compile(rb"%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|j|z|t)?[fFeEgG]")
    out = []
    for text in re.findall(rb"[\x20-\x7e\t\r\n\x1b]{2,}", data):
        if conversion.search(text.replace(b"%%", b"")):
            out.append(text.decode("ascii", "replace"))
    return out


def symbol_value(elf, name):
    for line in run("arm-none-eabi-nm", elf).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    return None


def read_image(elf, address, size):
    """`size` bytes of the image at `address`, from its loadable sections."""
    out = bytearray()
    dump = run("arm-none-eabi-objdump", "-s", "--start-address=%#x" % address,
               "--stop-address=%#x" % (address + size), elf)
    for line in dump.splitlines():
        m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if m:
            out += bytes.fromhex(m.group(2).replace(" ", ""))
    return bytes(out[:size])


def command_table(elf, funcs):
    """(name, stack size, entry symbol) of each row of the shell's command
    table as the image holds it: 16-byte rows of callback, name, stack size
    and flags."""
    sizes = {}
    by_address = {}
    for line in run("arm-none-eabi-nm", "-S", elf).splitlines():
        parts = line.split()
        if len(parts) == 4:
            sizes[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
        if len(parts) >= 3 and parts[-1] in funcs:
            by_address.setdefault(int(parts[0], 16), parts[-1])
    if "MORVANE_CLI_COMMANDS" not in sizes:
        return None
    address, size = sizes["MORVANE_CLI_COMMANDS"]
    data = read_image(elf, address, size)
    rows = []
    for i in range(0, len(data) - 15, 16):
        callback, name_at, stack, _flags = struct.unpack_from("<IIII", data, i)
        name = read_image(elf, name_at, 64).split(b"\0")[0].decode("ascii", "replace")
        rows.append((name, stack, by_address.get(callback & ~1)))
    return rows


def vector_handlers(elf, funcs):
    """(exception number, handler symbol) of each distinct handler of the
    vector table (.isr_vector), the reset handler included."""
    data = subprocess.run(["arm-none-eabi-objcopy", "-O", "binary", "-j", ".isr_vector", elf, "/dev/stdout"],
                          check=True, capture_output=True).stdout
    words = struct.unpack("<%dI" % (len(data) // 4), data)
    by_address = {}
    for line in run("arm-none-eabi-nm", elf).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] in funcs:
            by_address.setdefault(int(parts[0], 16), parts[2])
    out = []
    seen = set()
    for number, word in enumerate(words[1:], 1):
        sym = by_address.get(word & ~1)
        if sym and sym not in seen:
            seen.add(sym)
            out.append((number, sym))
    return out


def table_rows(path):
    text = open(path).read()
    services = [(m.group(2), int(m.group(3)), m.group(1))
                for m in re.finditer(r'\{(\w+), "([^"]+)", "[^"]*", (\d+)\}', text)]
    hooks = [(m.group(1), int(m.group(2))) for m in re.finditer(r"^\s*\{(\w+), (\d+)\},\s*$", text, re.M)]
    return services, hooks


def known_threads(path):
    rows = []
    for line in open(path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = [p.strip() for p in line.split("|")]
        if len(parts) != 4:
            raise SystemExit("%s: not 'creator | thread | size | chain': %s" % (path, line))
        rows.append(parts)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("elf")
    ap.add_argument("build_dir")
    ap.add_argument("applications")
    ap.add_argument("threads")
    ap.add_argument("--out")
    args = ap.parse_args()

    sys.setrecursionlimit(20000)
    frames = read_frames(args.build_dir)
    funcs = disassemble(args.elf)
    graph = Graph(funcs, frames)
    names = sorted(funcs)
    plain = {}
    for sym, dem in demangle_all(names).items():
        base = re.sub(r"\(.*$", "", dem.replace("(anonymous namespace)", "{anonymous}"))
        base = re.sub(r"\.(constprop|isra|part|cold)\.\d+$", "", base)
        plain.setdefault(base, []).append(sym)
    errors = []

    def resolve(name):
        hits = [s for b, syms in plain.items() if b == name or b.endswith("::" + name) for s in syms]
        if not hits:
            return None
        if len(set(hits)) > 1:
            errors.append("'%s' names several functions of the image: %s" % (name, ", ".join(sorted(set(hits)))))
        return hits[0]

    # The crash path ends the system: a thread needs its depth only where it
    # crashes. The table gives the depth without it (the verdict) and with it.
    crash_entry = resolve(CRASH_ENTRY)
    float_format = resolve(FLOAT_FORMAT)
    with_float = Graph(funcs, frames, frozenset({crash_entry}) - {None})
    normal = Graph(funcs, frames, frozenset({crash_entry, float_format}) - {None})
    with_crash = Graph(funcs, frames, frozenset({float_format}) - {None})

    threads = []  # (name, size, chain symbols or None, note)
    services, hooks = table_rows(args.applications)
    rows = known_threads(args.threads)
    by_creator = {}
    for creator, thread, size, chain in rows:
        by_creator.setdefault(creator, []).append((thread, size, chain))

    def chain_of(text, entry=None):
        steps = [s.strip() for s in text.split(">")] if text not in ("", "-") else []
        if entry:
            steps += entry
        syms = []
        for s in steps:
            sym = resolve(s)
            if sym is None:
                return None, s
            syms.append(sym)
        return syms, None

    # Which creators does the image hold, and are they all known?
    creator_syms = {resolve(c) for c in CREATORS} - {None}
    callers = {}
    for fname, f in funcs.items():
        for callee in f["calls"]:
            if callee in creator_syms:
                callers.setdefault(fname, set()).add(callee)
    known_syms = {}
    for creator in by_creator:
        for alternative in creator.split(","):
            sym = resolve(alternative.strip())
            if sym:
                known_syms[sym] = creator
    dem = demangle_all(sorted(callers))
    for fname in sorted(callers):
        if fname not in known_syms:
            errors.append("unknown thread: %s creates a thread (calls %s); add it to %s with the thread's name, "
                          "its stack size and its entry" % (dem[fname], ", ".join(sorted(callers[fname])),
                                                                     os.path.basename(args.threads)))

    for creator, entries in by_creator.items():
        present = any(resolve(c.strip()) is not None for c in creator.split(","))
        for thread, size, chain in entries:
            if thread == "-":
                continue
            if thread == "<service table>":
                for name, stack, entry in services:
                    syms, missing = chain_of("task_entry > vetu_thread_body", [entry])
                    threads.append((name, stack, syms, missing))
                continue
            if thread == "<command table>":
                table = command_table(args.elf, funcs)
                if table is None:
                    threads.append(("Shell commands", 0, None, "not in this image (no command table)"))
                    continue
                for name, stack, entry in table:
                    if entry is None:
                        errors.append("command '%s': its callback is no function of the image" % name)
                        continue
                    syms, missing = chain_of(chain)
                    threads.append((name, stack, syms + [entry] if syms else None, missing))
                continue
            if thread == "<hook table>":
                for callback, stack in hooks:
                    syms, missing = chain_of("task_entry > vetu_thread_body > startup_hook_thread_callback", [callback])
                    threads.append(("Hook thread (%s)" % callback, stack, syms, missing))
                continue
            if not present:
                threads.append((thread, int(size), None, "not in this image (%s is not linked)" % creator))
                continue
            syms, missing = chain_of(chain)
            threads.append((thread, int(size), syms, missing))

    lines = []
    say = lines.append
    say("Stack analysis of the chip image: the worst case of each thread, in bytes, with the exception frames")
    say("(%d bytes, %d for a thread with an FPU context); +float: with a floating-point conversion of the"
        % (EXCEPTION_FRAME, EXCEPTION_FRAME_FPU))
    say("formatter; +crash: with a crash report at the deepest crash site instead; >=: a lower bound (below: why)")
    say("")
    say("%-40s %6s %7s %7s %7s  %s" % ("thread", "size", "worst", "+float", "+crash", "verdict"))
    faults = []
    warnings = []
    details = []

    def names(syms):
        d = demangle_all(sorted(syms))
        return ", ".join(d[x] for x in sorted(syms))

    def judge(name, size, chain, frame=None, crash_roots=(), always_lower=False):
        """One row: the depth of `chain` without the floating-point
        conversions and the crash path (the verdict), with the conversions,
        and with a crash report (at the deepest crash site, or in one of
        `crash_roots`); `frame` is what exceptions add, by default the
        frames a task holds (with the FPU part if it reaches the FPU)."""

        def frame_of(g):
            if frame is not None:
                return frame
            # The formatter's argument reader loads a double for
            # format_float: its FPU instruction belongs to that path.
            fpu = any(funcs.get(n, {}).get("fpu") and float_format not in funcs[n]["calls"]
                      for n in g.reachable(chain))
            return EXCEPTION_FRAME_FPU if fpu else EXCEPTION_FRAME

        depth, path, indirect, recursive, dynamic = normal.chain(chain)
        worst = depth + frame_of(normal)
        float_worst = with_float.chain(chain)[0] + (EXCEPTION_FRAME_FPU if frame is None else frame)
        crash_worst = max([with_crash.chain(chain)[0]] + [with_crash.worst(r)[0] for r in crash_roots]) + frame_of(
            with_crash)
        unbounded = bool(indirect or recursive or dynamic or always_lower)
        mark = ">=" if unbounded else ""
        if worst > size:
            verdict = "OVERFLOW by %d%s" % (worst - size, " or more" if unbounded else "")
            faults.append("%s: worst case %s%d bytes, stack %d (deepest path below)" % (name, mark, worst, size))
        else:
            verdict = "fits%s (%d free)" % (" what is known" if unbounded else "", size - worst)
        if float_worst > size:
            verdict += "; no floating-point formatting (+%d)" % (float_worst - size)
            warnings.append("%s: formatting a floating-point value needs %s%d bytes, stack %d" % (name, mark,
                                                                                                  float_worst, size))
        if crash_worst > size:
            verdict += "; crash report overflows (+%d)" % (crash_worst - size)
            warnings.append("%s: a crash report needs %s%d bytes, stack %d" % (name, mark, crash_worst, size))
        pd = demangle_all(path)
        details.append("%s: deepest path %s" % (name, " > ".join("%s(%d)" % (pd[p], graph.frame(p)) for p in path)))
        if indirect:
            details.append("    calls through pointers in: " + names(indirect))
        if recursive:
            details.append("    recursion in: " + names(recursive))
        if dynamic:
            details.append("    frames of unbounded size in: " + names(dynamic))
        return "%-40s %6d %7s %7s %7s  %s" % (name, size, mark + str(worst), mark + str(float_worst),
                                             mark + str(crash_worst), verdict)

    for name, size, syms, missing in threads:
        if syms is None:
            note = missing if missing and missing.startswith("not in") else "entry %s is not in the image" % missing
            say("%-40s %6d %7s %7s %7s  %s" % (name, size, "-", "-", "-", note))
            if not (missing and missing.startswith("not in")):
                faults.append("%s: %s" % (name, note))
            continue
        say(judge(name, size, syms))

    # The start-up stack: main's before the scheduler starts (interrupts are
    # not enabled then: the tick starts on Init), then the exceptions'.
    startup_size = symbol_value(args.elf, "velmo_startup_stack_size")
    handlers = vector_handlers(args.elf, funcs)
    interrupts = [h for i, h in handlers if i >= 14]
    fault_handlers = [h for i, h in handlers if 2 <= i <= 6]
    reset = resolve("Reset_Handler")
    if startup_size and reset:
        say(judge("main, before the scheduler", startup_size, [reset], frame=0))
    if startup_size and interrupts:
        # One level: the interrupted context's frame with the FPU part, and
        # the deepest handler; a fault's report runs on this stack too.
        core_frame = (26 + 1) * 4
        deepest = max(interrupts, key=lambda h: normal.worst(h)[0])
        say(judge("exceptions, one level, scheduler running", startup_size, [deepest], frame=core_frame,
                  crash_roots=fault_handlers, always_lower=True))
        details.append("start-up stack: each further level of nested interrupts adds its handler and %d bytes"
                       % core_frame)
    formats = float_formats(args.elf)
    if formats:
        details.append("format strings of the image with a floating-point conversion (the +float path): "
                       + ", ".join(repr(f) for f in formats))
    else:
        details.append("no format string of the image has a floating-point conversion: the +float path is taken "
                       "only by a format that is not a constant of the image")
    if crash_entry:
        c = with_crash.worst(crash_entry)
        cd = demangle_all(c[1])
        details.append("crash path (+crash at the deepest crash site): %d bytes: %s" % (c[0], " > ".join(
            "%s(%d)" % (cd[p], graph.frame(p)) for p in c[1])))
    say("")
    lines.extend(details)
    if graph.estimated or normal.estimated:
        say("")
        say("frames read from the prologue (no stack usage from the compiler): %d functions" % len(graph.estimated | normal.estimated))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    for w in warnings:
        sys.stdout.write("stack analysis, attention: %s\n" % w)
    for e in errors + faults:
        sys.stdout.write("stack analysis: %s\n" % e)
    return 1 if errors or faults else 0


if __name__ == "__main__":
    sys.exit(main())
