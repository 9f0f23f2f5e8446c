# Short commands for newcomers; CMake holds the build logic.
BUILD    ?= build
ASAN     ?= build-asan
TSAN     ?= build-tsan
PREFIX   ?= /usr
DESTDIR  ?=
CMAKE_FLAGS ?=
JOBS     ?= $(shell nproc)

.PHONY: all configure test test-asan test-tsan run gallery appimage install uninstall bench fuzz clean deps

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

deps:
	@scripts/install-deps

test: deps all
	scripts/run-tests $(BUILD)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@[ -f $(ASAN)/build.ninja ] || cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAPP_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	scripts/run-tests $(ASAN)

# The gallery of the library's widgets and dialogs (needs a display).
gallery: all
	$(BUILD)/examples/gallery/bin/zapp-gallery

# The tests of the threaded parts under ThreadSanitizer (the list is in
# tests/tsan-tests.txt).
test-tsan: deps
	@[ -f $(TSAN)/build.ninja ] || cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAPP_TSAN=ON -DZAPP_EXAMPLES=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN) -j $(JOBS) --target $$(grep -v '^#' tests/tsan-tests.txt)
	scripts/run-tsan $(TSAN)

appimage: deps all
	cmake --build $(BUILD) --target appimage

run: appimage
	scripts/run-image $(BUILD)

install:
	scripts/install-data install "$(DESTDIR)" "$(PREFIX)"

uninstall:
	scripts/install-data uninstall "$(DESTDIR)" "$(PREFIX)"

bench: deps
	@[ -f build-bench/build.ninja ] || cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAPP_BENCH=ON -DZAPP_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	scripts/run-bench build-bench

fuzz: deps
	@[ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZAPP_FUZZ=ON -DZAPP_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzz build-fuzz

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) build-bench build-fuzz
