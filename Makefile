# The project's commands. Each installs missing Debian packages first (as root).
JOBS      ?= $(shell nproc)
BUILD     ?= build
FUZZBUILD ?= build-fuzz
BENCHBUILD ?= build-bench
DEMOBUILD ?= build-demo
TSANBUILD ?= build-tsan
# Sanitized builds: light optimisation and line tables keep the build quick and reports readable.
SANFLAGS  := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
# The test builds compile each folder's sources in batches (unity build): much of their time went to
# parsing the same standard and project headers again for every file.
TESTBUILDFLAGS := $(SANFLAGS) -DCMAKE_UNITY_BUILD=ON
# The sanitized build uses clang when it is there (install-deps brings it): it compiles the same
# sources with the same sanitizers about twice as fast as gcc. Expanded when the recipe runs.
sancompiler = $(if $(shell command -v clang++ 2>/dev/null),-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
# lld when it is there (install-deps brings it): it links the test programs in half bfd's time.
# Not in the fuzz build: lld lays out a library's load-time resolvers (target_clones) to run before
# its call slots are set, and there the coverage hooks in those resolvers call through them.
fastlinker = $(if $(shell command -v ld.lld 2>/dev/null),-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
	-DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# Ninja when it is there (install-deps brings it); a build folder keeps the generator it was made with.
# Expanded when a recipe runs, so after `deps` has installed what was missing.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(shell command -v ninja 2>/dev/null),-G Ninja))
# `make test` writes how long each phase took here and prints it at its end.
PHASELOG  := $(BUILD)-phases.txt
PHASE     := sh scripts/phase-time.sh $(PHASELOG)

.PHONY: all deps build sanitized test test-phases tsan tsan-build tsan-tests fuzz fuzz-build fuzz-runs \
	demo bench install clean

all: build

deps:
	sh scripts/install-deps.sh

build: deps
	$(MAKE) sanitized

sanitized:
	cmake $(call generator,$(BUILD)) -S . -B $(BUILD) $(if $(wildcard $(BUILD)/CMakeCache.txt),,$(sancompiler)) \
		-DZV_SANITIZE=ON $(TESTBUILDFLAGS) $(fastlinker)
	cmake --build $(BUILD) -j $(JOBS)

# Sanitized build and every test: the fuzz targets' short runs (when clang is there), every CTest
# entry, then the ThreadSanitizer run; the table of phase times comes last, also after a failure.
test:
	@rm -f $(PHASELOG)
	@status=0; $(MAKE) --no-print-directory test-phases || status=$$?; \
	echo "make test: phase times"; $(PHASE) --report; exit $$status

test-phases:
	$(PHASE) deps $(MAKE) --no-print-directory deps
	$(PHASE) build $(MAKE) --no-print-directory sanitized
	if command -v clang++ >/dev/null 2>&1; then \
		$(PHASE) fuzz-build $(MAKE) --no-print-directory fuzz-build && \
		$(PHASE) fuzz-runs $(MAKE) --no-print-directory fuzz-runs; \
	fi
	$(PHASE) tests sh -c 'cd $(BUILD) && ctest --output-on-failure -j $(JOBS)'
	$(PHASE) tsan-build $(MAKE) --no-print-directory tsan-build
	$(PHASE) tsan-tests $(MAKE) --no-print-directory tsan-tests

# ThreadSanitizer build of the thread-heavy tests only (the portability layer, the halftone
# planes screened on separate threads, the USB link's threads, the serial library's reader and
# writer), kept small: just those test targets are built, and any report fails the run.
TSAN_TESTS := colour_portability_test colour_halftone_test usbmux_protocol_test usbmux_port_test \
	comm_zrio_usb_cdc_test
empty :=
space := $(empty) $(empty)
TSAN_REGEX := ^($(subst $(space),|,$(strip $(TSAN_TESTS))))\.
tsan: deps
	$(MAKE) tsan-build
	$(MAKE) tsan-tests

tsan-build:
	cmake $(call generator,$(TSANBUILD)) -S . -B $(TSANBUILD) \
		$(if $(wildcard $(TSANBUILD)/CMakeCache.txt),,$(sancompiler)) $(TESTBUILDFLAGS) \
		-DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
		-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSANBUILD) -j $(JOBS) --target $(TSAN_TESTS)

tsan-tests:
	cd $(TSANBUILD) && TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
		ctest --output-on-failure -j $(JOBS) -R '$(TSAN_REGEX)'

fuzz: deps
	$(MAKE) fuzz-build
	$(MAKE) fuzz-runs

fuzz-build:
	cmake $(call generator,$(FUZZBUILD)) -S . -B $(FUZZBUILD) -DZV_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(TESTBUILDFLAGS)
	cmake --build $(FUZZBUILD) -j $(JOBS)

fuzz-runs:
	cd $(FUZZBUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz

demo: deps
	cmake $(call generator,$(DEMOBUILD)) -S . -B $(DEMOBUILD) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF \
		-DZV_ROAD_PROGRAMS=ON
	cmake --build $(DEMOBUILD) -j $(JOBS)
	scripts/demo.sh $(DEMOBUILD)

bench: deps
	cmake $(call generator,$(BENCHBUILD)) -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF \
		-DZV_BENCH=ON
	cmake --build $(BENCHBUILD) -j $(JOBS)
	scripts/run-bench.sh $(BENCHBUILD)

install: deps
	cmake $(call generator,$(DEMOBUILD)) -S . -B $(DEMOBUILD) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF
	cmake --build $(DEMOBUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(DEMOBUILD)

clean:
	rm -rf $(BUILD) $(FUZZBUILD) $(BENCHBUILD) $(DEMOBUILD) $(TSANBUILD) $(PHASELOG)
