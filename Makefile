# The two commands of the README. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
SANITIZE ?= 0
CMAKE_FLAGS ?=

# Warnings are errors in every build but the demo's, whatever the environment, so that `make test`
# fails on a warning on any machine. `make demo` alone is a newcomer's first command: a newer
# compiler's new warnings must not keep them from hearing it (CI=true makes it strict too). WERROR=0
# or 1 overrides either. Passed either way, so that the build folder's cache follows this invocation.
ifeq ($(strip $(MAKECMDGOALS)),demo)
  WERROR ?= $(if $(filter true,$(CI)),1,0)
else
  WERROR ?= 1
endif
ifeq ($(WERROR),1)
  CMAKE_FLAGS += -DZELVO_WERROR=ON
else
  CMAKE_FLAGS += -DZELVO_WERROR=OFF
endif

# The calling-thread checks (platform/os/ThreadCheck.h) are in every build the Makefile makes, the
# demo's too, so that switching between `make demo` and `make test` rebuilds nothing and the tests
# run the checks. THREAD_CHECKS=0 leaves them out.
THREAD_CHECKS ?= 1
ifeq ($(THREAD_CHECKS),1)
  CMAKE_FLAGS += -DZELVO_THREAD_CHECKS=ON
else
  CMAKE_FLAGS += -DZELVO_THREAD_CHECKS=OFF
endif

ifeq ($(SANITIZE),1)
  BUILD := build-asan
  CMAKE_FLAGS += -DZELVO_SANITIZE=ON -DZELVO_BENCH=OFF
endif

.PHONY: deps configure build demo test bench clean tsan factory-sheet

deps:
	./scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The main job: render the demo phrase through the plug-in to a WAV file. Builds only what that
# needs (the plug-in bundle and the host program), so that a newcomer's first command is quick.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target zelvo-host zelvo_plugin zelvo_image_packs zelvo_factory_presets
	./scripts/demo.sh $(BUILD)

# Build and run every test. A run that can have no mount namespace of its own says so, once, before
# ctest starts: ctest shows the output of failing tests only.
test: build
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 $(BUILD)/tests/zelvo-test-isolated /bin/true
	cd $(BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	./scripts/bench.sh $(BUILD)

# Every factory preset played and drawn into one picture (spectrograms and levels), with one line
# of measures a preset on the terminal: $(BUILD)/factory-sheet.png.
factory-sheet: configure
	cmake --build $(BUILD) -j $(JOBS) --target zelvo-factory-sheet zelvo_factory_presets
	$(BUILD)/tools/factorygen/zelvo-factory-sheet "$(BUILD)/Zelvo-1.5.bundle/Contents/Factory Presets" $(BUILD)/factory-sheet.png

clean:
	rm -rf build build-asan build-tsan

# The tests that run threads at once, under ThreadSanitizer (build-tsan/).
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DZELVO_TSAN=ON -DZELVO_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target test_instance test_aax test_host
	./build-tsan/tests/instance/test_instance --gtest_filter='MessageQueue.*:TuningTest.LoadingScalesWhileRenderingIsClean:ParameterThreads.*'
	./build-tsan/tests/aax/test_aax --gtest_filter='Concurrency.*'
	./build-tsan/tests/host/test_host --gtest_filter='Play.*'
