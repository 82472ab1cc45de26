# The two commands of the README. Each starts with the idempotent set-up, so
# either works alone on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)

.PHONY: setup run test test-sim test-asan test-chip test-fuzz bench format format-check fuzz-campaign link-fuzz clean

setup:
	@sh tools/setup.sh

# The device in real time and its shell in this terminal; ARGS go to
# velmo-sim (tools/run.sh).
run: setup
	@cmake --preset sim >/dev/null
	@cmake --build --preset sim -j $(JOBS) --target velmo-sim velmo
	@sh tools/run.sh ./build/sim/bin $(ARGS)

test: setup format-check test-sim test-asan test-chip test-fuzz

test-sim:
	cmake --preset sim
	cmake --build --preset sim -j $(JOBS)
	ctest --preset sim -j $(JOBS)

test-asan:
	cmake --preset sim-asan
	cmake --build --preset sim-asan -j $(JOBS)
	ctest --preset sim-asan -j $(JOBS)

# The chip image's link (a failed budget or stack fails it), its memory
# report and stack analysis with a check that they fail where they must,
# and the kernel's chip port and the core runtime on QEMU's Cortex-M4.
test-chip:
	cmake --preset chip
	cmake --build --preset chip -j $(JOBS)
	@cat build/chip/memory_report.txt build/chip/stack_report.txt
	sh tools/chip_reports_test.sh build/chip .
	sh tests/qemu/run.sh build/chip/bin/kernel_qemu_exercise.elf
	sh tests/qemu/run.sh build/chip/bin/core_qemu_exercise.elf

# The benchmarks: the kernel's costs and the Wi-Fi data path's throughput
# and simulation speed (figures, not pass or fail).
bench: setup
	cmake --preset sim >/dev/null
	cmake --build --preset sim -j $(JOBS) --target kernel_bench wifi_bench ble_bench
	./build/sim/bin/kernel_bench
	./build/sim/bin/wifi_bench
	./build/sim/bin/ble_bench

# Every fuzz target for a short, fixed number of runs from its corpus.
test-fuzz:
	cmake --preset sim-fuzz
	cmake --build --preset sim-fuzz -j $(JOBS) --target velmo_fuzz_targets
	ctest --preset sim-fuzz -j $(JOBS)

# The long run: FUZZ_SECONDS of every target at once, on JOBS cores.
FUZZ_SECONDS ?= 300
fuzz-campaign: setup
	cmake --preset sim-fuzz
	cmake --build --preset sim-fuzz -j $(JOBS) --target velmo_fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) sh tools/fuzz_campaign.sh

# The link-level fuzzer's long run: LINK_FUZZ_SECONDS of virtual time of
# mutated frames against the booted firmware, in the sanitizer build.
LINK_FUZZ_SECONDS ?= 3600
LINK_FUZZ_SEED ?= 1
link-fuzz: setup
	cmake --preset sim-asan
	cmake --build --preset sim-asan -j $(JOBS) --target link_fuzz
	./build/sim-asan/bin/link_fuzz --seconds $(LINK_FUZZ_SECONDS) --seed $(LINK_FUZZ_SEED) --max-gap-ms 400

# The house style (.clang-format): check it, or apply it to the tree.
format-check:
	sh tools/format.sh --check

format: setup
	sh tools/format.sh

clean:
	rm -rf build
