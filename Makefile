# The two commands of the README. Each starts with the idempotent set-up, so
# either works alone on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)

.PHONY: setup run test test-sim test-asan test-chip clean

setup:
	@sh tools/setup.sh

run: setup
	cmake --preset sim >/dev/null
	cmake --build --preset sim -j $(JOBS) --target velmo-sim
	./build/sim/bin/velmo-sim $(or $(ARGS),--rt)

test: setup test-sim test-asan test-chip

test-sim:
	cmake --preset sim
	cmake --build --preset sim -j $(JOBS)
	ctest --preset sim -j $(JOBS)

test-asan:
	cmake --preset sim-asan
	cmake --build --preset sim-asan -j $(JOBS)
	ctest --preset sim-asan -j $(JOBS)

test-chip:
	cmake --preset chip
	cmake --build --preset chip -j $(JOBS)

clean:
	rm -rf build
