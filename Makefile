# Two builds from one CMake project, and the jobs around them.
#   make deps   install every package the builds and tests need (idempotent)
#   make build  build/native (host, sanitizers) and build/win32 (the product)
#   make test   every test: native, under Wine, end to end
#   make demo   the launcher's whole job under Wine, with an account of it
#   make bench  speed and size against gzip and compress, on a corpus of Windows programs
#   make fuzz   every fuzz target for a bounded time (FUZZ_SECONDS each)
#   make fuzz-long  every fuzz target for 15 minutes (FUZZ_LONG_SECONDS), two at a time
#   make release  build/release: the qdxpack users run (optimised, no sanitizers, no tests)
#   make install  that qdxpack and what it ships with, into PREFIX (/usr/local)
#   make dist     versioned archives for Linux and Windows in build/dist, the same bytes every run
SHELL := /bin/bash
JOBS ?= 2
NATIVE := build/native
WIN32 := build/win32
RELEASE := build/release
DIST := build/dist
PREFIX ?= /usr/local
XVFB := xvfb-run -a -s "-screen 0 1024x768x24"

FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS ?= 900

.PHONY: all deps build build-native build-win32 release install dist test test-native test-win32 demo bench fuzz \
	fuzz-long clean

all: build

deps:
	bash scripts/install_deps.sh

build: deps build-win32 build-native

# The native qdxpack embeds the Windows launcher for 'qdxpack ship'.
build-native:
	cmake -S . -B $(NATIVE) -DQDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQDX_EMBEDDED_LAUNCHER=$(abspath $(WIN32))/setup.exe
	cmake --build $(NATIVE) -j$(JOBS)

build-win32:
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN32) -j$(JOBS)

# The qdxpack for users: the launcher embedded as in build-native, without the
# sanitizers and tests. bench/run.sh configures this folder with the same
# settings, debug information included (make install and make dist strip it),
# so either reuses the other's build.
release: deps build-win32
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DQDX_SANITIZE=OFF -DQDX_TESTS=OFF \
	  -DQDX_EMBEDDED_LAUNCHER=$(abspath $(WIN32))/setup.exe -DQDX_WIN32_BUILD=$(abspath $(WIN32))
	cmake --build $(RELEASE) -j$(JOBS) --target qdxpack

# PREFIX/bin/qdxpack, PREFIX/share/qdxpack/ (sign.sh, windows/), PREFIX/share/doc/qdxpack/; see cmake/install.cmake.
install: release
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE) --prefix $(abspath $(PREFIX)) --strip

dist: release
	bash scripts/dist.sh $(RELEASE) $(DIST)

test: build test-native test-win32

test-native:
	cd $(NATIVE) && ctest --output-on-failure -j$(JOBS)

test-win32:
	cd $(WIN32) && $(XVFB) ctest --output-on-failure -j$(JOBS)

demo: build
	$(XVFB) bash scripts/demo.sh

bench: build
	bash bench/run.sh

fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh

# Both cores: two targets at once, each on one.
fuzz-long: deps
	FUZZ_SECONDS=$(FUZZ_LONG_SECONDS) FUZZ_JOBS=2 bash scripts/fuzz.sh

clean:
	rm -rf build
