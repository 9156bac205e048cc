# The project's commands. Each installs missing Debian packages first (as root).
JOBS      ?= $(shell nproc)
BUILD     ?= build
FUZZBUILD ?= build-fuzz
BENCHBUILD ?= build-bench
DEMOBUILD ?= build-demo
TSANBUILD ?= build-tsan
CLANGXX   := $(shell command -v clang++ 2>/dev/null)
# Sanitized builds: light optimisation and line tables keep the build quick and reports readable.
SANFLAGS  := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

.PHONY: all deps build test tsan fuzz demo bench install clean

all: build

deps:
	sh scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DZV_SANITIZE=ON $(SANFLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Sanitized build and every test; the fuzz targets' short runs first when clang is there.
test: build
ifneq ($(CLANGXX),)
	$(MAKE) fuzz
endif
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) tsan

# ThreadSanitizer build of the thread-heavy tests only (the portability layer, the halftone
# planes screened on separate threads, the USB link's threads, the serial library's reader and
# writer), kept small: just those test targets are built, and any report fails the run.
TSAN_TESTS := colour_portability_test colour_halftone_test usbmux_protocol_test usbmux_port_test \
	comm_zrio_usb_cdc_test
empty :=
space := $(empty) $(empty)
TSAN_REGEX := ^($(subst $(space),|,$(strip $(TSAN_TESTS))))\.
tsan: deps
	cmake -S . -B $(TSANBUILD) $(SANFLAGS) -DCMAKE_C_FLAGS=-fsanitize=thread \
		-DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
		-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(TSANBUILD) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSANBUILD) && TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
		ctest --output-on-failure -j $(JOBS) -R '$(TSAN_REGEX)'

fuzz: deps
	cmake -S . -B $(FUZZBUILD) -DZV_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(SANFLAGS)
	cmake --build $(FUZZBUILD) -j $(JOBS)
	cd $(FUZZBUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz

demo: deps
	cmake -S . -B $(DEMOBUILD) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_ROAD_PROGRAMS=ON
	cmake --build $(DEMOBUILD) -j $(JOBS)
	scripts/demo.sh $(DEMOBUILD)

bench: deps
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_BENCH=ON
	cmake --build $(BENCHBUILD) -j $(JOBS)
	scripts/run-bench.sh $(BENCHBUILD)

install: deps
	cmake -S . -B $(DEMOBUILD) -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF
	cmake --build $(DEMOBUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(DEMOBUILD)

clean:
	rm -rf $(BUILD) $(FUZZBUILD) $(BENCHBUILD) $(DEMOBUILD) $(TSANBUILD)
