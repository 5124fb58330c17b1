# make       builds both trees into build/
# make run   sets up, builds Pexaron.exe alone and starts it under Wine
# make test  checks the include graph and the formatting, sets up, builds what the tests run
#            and runs every test
# make check checks the include graph and the formatting only (seconds, no build)
# make bench builds and runs the benchmarks (BENCH=kernels for one) and prints their table
BUILD ?= build
export PX_BUILD_DIR := $(abspath $(BUILD))
# Dependencies and reference suites are shared by every build folder of the checkout.
export PX_DEPS_DIR ?= $(abspath build/deps)
JPEG_PREFIX := $(PX_DEPS_DIR)/libjpeg-turbo
# The compiler cache serves every clone of the checkout wherever it lies: paths under the
# checkout are hashed relative to it, and the build folder, which debug information would
# otherwise bring into the hash, is left out.
export CCACHE_BASEDIR := $(abspath .)
export CCACHE_NOHASHDIR := 1

.PHONY: all setup native win32 win32-programs win64 fuzz check test bench run clean

all: native win32

setup:
	@scripts/setup.sh

$(BUILD)/native/build.ninja: | setup
	@cmake -S . -B $(BUILD)/native -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
	  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

$(BUILD)/win32/build.ninja: | setup
	@cmake -S . -B $(BUILD)/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DPX_JPEG_PREFIX=$(JPEG_PREFIX) -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

native: setup $(BUILD)/native/build.ninja
	@cmake --build $(BUILD)/native

win32: setup $(BUILD)/win32/build.ninja
	@cmake --build $(BUILD)/win32

# The product programs alone, without the test programs.
win32-programs: setup $(BUILD)/win32/build.ninja
	@cmake --build $(BUILD)/win32 --target Pexaron Qelvo codectool

# A 64-bit build of the same sources, for running the Windows tests on machines that cannot
# run 32-bit programs (see scripts/can-run-32bit.sh); the product itself is the win32 tree.
$(BUILD)/win64/build.ninja: | setup
	@cmake -S . -B $(BUILD)/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
	  -DPX_JPEG_PREFIX=$(PX_DEPS_DIR)/libjpeg-turbo-x86_64 -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null

win64: setup $(BUILD)/win64/build.ninja
	@cmake --build $(BUILD)/win64

fuzz: setup
	@cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DPX_FUZZ=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
	@cmake --build $(BUILD)/fuzz

# A cycle or an unformatted file fails in seconds, before anything is built.
check:
	@python3 scripts/check-includes.py
	@scripts/check-format.sh

# The fuzz targets' corpora are replayed by the native tree's tests; the clang fuzz tree itself
# is for `make fuzz`. Where no 32-bit program runs, the Windows tests run in the win64 tree
# (run-tests.sh builds it) and the win32 tree's test programs could not run: of that tree only
# the programs are built, so that the product still builds as 32 bits.
test: check
	@if scripts/can-run-32bit.sh; then $(MAKE) --no-print-directory all; \
	else echo "== this machine runs no 32-bit programs: of the 32-bit tree only the programs"; \
	  $(MAKE) --no-print-directory native win32-programs; fi
	@scripts/run-tests.sh

# The Windows harnesses run from the tree of the programs this machine can run (see
# scripts/can-run-32bit.sh), which is set up here; run-bench.sh builds only their targets.
bench: setup $(BUILD)/native/build.ninja \
  $(BUILD)/$(shell scripts/can-run-32bit.sh && echo win32 || echo win64)/build.ninja
	@scripts/run-bench.sh $(BENCH)

# Builds the program it starts and nothing else (no test programs).
run: setup
	@scripts/run-pexaron.sh

clean:
	rm -rf $(BUILD)/native $(BUILD)/win32 $(BUILD)/win64 $(BUILD)/fuzz
