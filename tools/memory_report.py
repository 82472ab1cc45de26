#!/usr/bin/env python3
"""The chip image's memory report: flash and RAM use by section and by
subsystem, against the chip's budget; exits 1 when a budget is exceeded.

    memory_report.py IMAGE.elf IMAGE.map ARCHIVES.txt [--out FILE]

Sections and the budget's symbols come from arm-none-eabi-readelf and
arm-none-eabi-nm. The attribution of bytes to subsystems comes from the
linker's map, which names the archive member of every input section;
ARCHIVES.txt (written by the build) gives each firmware archive's source
folder, which decides its subsystem.

Budgets:
- flash: the image's end (the last initial value of the data) plus the NVM
  area must not pass the first address of the free flash area;
- RAM: the static RAM (RAM-resident code, data, zero-initialised data, and
  the unused words at the null address) must
  end at or below the heap region's fixed start, and everything the image
  places in RAM (heap region, start-up stack, DMA table) must fit the RAM.
"""
import argparse
import re
import subprocess
import sys

FLASH_BASE = 0x08000000
RAM_BASE = 0x00000000
RAM_SIZE = 320 * 1024

SUBSYSTEMS = ["core runtime", "board", "services", "lwIP", "Mbed TLS", "stand-ins", "C library", "image"]


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def symbols(elf):
    out = {}
    for line in run("arm-none-eabi-nm", elf).splitlines():
        parts = line.split()
        if len(parts) == 3:
            out[parts[2]] = int(parts[0], 16)
    return out


def sections(elf):
    """(name, vma, lma, size, flags) of every allocated section."""
    out = []
    # readelf -S gives the flags, objdump -h the load addresses.
    flags = {}
    for line in run("arm-none-eabi-readelf", "-S", "-W", elf).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*)", line)
        if m:
            flags[m.group(1)] = (m.group(2), m.group(5))
    for line in run("arm-none-eabi-objdump", "-h", "-w", elf).splitlines():
        m = re.match(r"\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if not m:
            continue
        name = m.group(1)
        kind, f = flags.get(name, ("", ""))
        if "A" not in f:
            continue
        out.append((name, int(m.group(3), 16), int(m.group(4), 16), int(m.group(2), 16), kind))
    return out


def subsystem_of_folder(folder):
    if folder.startswith("third_party/lwip"):
        return "lwIP"
    if folder.startswith("third_party/mbedtls"):
        return "Mbed TLS"
    if folder.startswith("applications") or folder.startswith("lib/cli"):
        return "services"
    if folder.startswith("targets") or folder.startswith("lib/sl_glue") or folder.startswith("platform/chip"):
        return "board"
    if folder.startswith("lib"):
        return "core runtime"
    if folder.startswith("platform"):
        return "stand-ins"
    return None


def archive_subsystems(path):
    out = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                out[parts[0]] = (subsystem_of_folder(parts[1]), parts[1])
    return out


def input_sections(map_path):
    """(output section, size, origin) of every input section in the map."""
    out = []
    current = None
    pending = None
    started = False
    with open(map_path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not started:
                started = line.startswith("Linker script and memory map")
                continue
            m = re.match(r"^(\.\S+)\s*(0x[0-9a-f]+)?", line)
            if m and not line.startswith(" "):
                current = m.group(1)
                pending = None
                continue
            m = re.match(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*(.*)$", line)
            if m and not m.group(1).startswith("0x"):
                out.append((current, int(m.group(3), 16), m.group(4).strip() or m.group(1)))
                pending = None
                continue
            m = re.match(r"^ (\S+)$", line)
            if m and not m.group(1).startswith("*("):
                pending = m.group(1)
                continue
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m and pending:
                out.append((current, int(m.group(2), 16), m.group(3).strip()))
                pending = None
    return out


def origin_subsystem(origin, archives):
    m = re.match(r"^(.*?)([^/()]+\.a)\((.*)\)$", origin)
    if m:
        archive = m.group(2)
        if archive in archives:
            return archives[archive][0] or "unclassified " + archives[archive][1]
        return "C library"
    if origin.endswith(".obj") or origin.endswith(".o"):
        return "image"
    if origin == "*fill*":
        return "image"
    return "image"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("elf")
    ap.add_argument("map")
    ap.add_argument("archives")
    ap.add_argument("--out")
    args = ap.parse_args()

    syms = symbols(args.elf)
    secs = sections(args.elf)
    archives = archive_subsystems(args.archives)
    lines = []

    def say(s=""):
        lines.append(s)

    def in_flash(addr):
        return FLASH_BASE <= addr < FLASH_BASE + 0x04000000

    def in_ram(addr):
        return RAM_BASE <= addr < RAM_BASE + 0x01000000

    say("Memory report of the chip image")
    say()
    say("%-16s %10s %10s %9s  %s" % ("section", "address", "load", "bytes", "in"))
    flash_total = 0
    for name, vma, lma, size, kind in secs:
        where = []
        loads = kind != "NOBITS"
        if loads and in_flash(lma):
            where.append("flash")
            flash_total += size
        if in_ram(vma):
            where.append("RAM")
        say("%-16s 0x%08x 0x%08x %9d  %s" % (name, vma, lma, size, " + ".join(where)))
    say()

    flash_outputs = {n for n, vma, lma, size, kind in secs if kind != "NOBITS" and in_flash(lma)}
    ram_static = {".ram_null", ".ram_code", ".data", ".bss"}
    by = {}
    for out, size, origin in input_sections(args.map):
        if out is None:
            continue
        sub = origin_subsystem(origin, archives)
        f, r = by.get(sub, (0, 0))
        if out in flash_outputs:
            f += size
        if out in ram_static:
            r += size
        by[sub] = (f, r)
    say("%-22s %10s %12s" % ("subsystem", "flash", "static RAM"))
    order = SUBSYSTEMS + sorted(k for k in by if k not in SUBSYSTEMS)
    for sub in order:
        if sub in by:
            f, r = by[sub]
            say("%-22s %10d %12d" % (sub, f, r))
    say("%-22s %10d %12d" % ("total", sum(v[0] for v in by.values()), sum(v[1] for v in by.values())))
    say("(input sections as the map gives them, before the linker merges equal strings; the heap region,")
    say(" the start-up stack and the DMA table are counted below)")
    say()

    failures = []
    need = ["velmo_image_end", "velmo_flash_free_end", "velmo_nvm_area_size", "velmo_heap_start", "velmo_heap_end",
            "velmo_heap_base", "__bss_end", "__StackTop"]
    missing = [n for n in need if n not in syms]
    if missing:
        say("FAIL: the image lacks the linker script's symbols " + ", ".join(missing))
        failures.append("symbols")
    else:
        image_end = syms["velmo_image_end"]
        nvm = syms["velmo_nvm_area_size"]
        free_end = syms["velmo_flash_free_end"]
        used = image_end + nvm
        verdict = "ok" if used <= free_end else "EXCEEDED"
        say("flash: image 0x%08x to 0x%08x (%d bytes) + NVM area %d bytes = end 0x%08x; limit 0x%08x, %s %d bytes: %s"
            % (FLASH_BASE, image_end, image_end - FLASH_BASE, nvm, used, free_end,
               "margin" if used <= free_end else "over by", abs(free_end - used), verdict))
        if used > free_end:
            failures.append("flash")

        static_end = syms["__bss_end"]
        heap_base = syms["velmo_heap_base"]
        verdict = "ok" if static_end <= heap_base and syms["velmo_heap_start"] == heap_base else "EXCEEDED"
        say("RAM: static RAM 0x%08x to 0x%08x (%d bytes); heap region fixed at 0x%08x, %s %d bytes: %s"
            % (RAM_BASE, static_end, static_end - RAM_BASE, heap_base,
               "margin" if static_end <= heap_base else "over by", abs(heap_base - static_end), verdict))
        if verdict != "ok":
            failures.append("static RAM")
        ram_end = max(vma + size for name, vma, lma, size, kind in secs if in_ram(vma))
        heap = syms["velmo_heap_end"] - syms["velmo_heap_start"]
        verdict = "ok" if ram_end <= RAM_BASE + RAM_SIZE else "EXCEEDED"
        say("RAM: static RAM + heap region %d + start-up stack and DMA table = end 0x%08x; RAM ends 0x%08x, %s %d bytes: %s"
            % (heap, ram_end, RAM_BASE + RAM_SIZE, "margin" if verdict == "ok" else "over by",
               abs(RAM_BASE + RAM_SIZE - ram_end), verdict))
        if verdict != "ok":
            failures.append("RAM")

    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    if failures:
        sys.stdout.write("memory budget exceeded: %s\n" % ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
