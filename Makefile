# Two commands do everything: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Many tests mostly wait (on tmux, on kills, on the fuzzers' clock): run more of them than cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 > 4 ? $(JOBS) * 2 : 4 )))
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DDEALERDUEL_WERROR=ON
endif

.PHONY: play test build sanitize bench deb format clean

play: build
	./$(BUILD)/dealerduel

test:
	@./scripts/setup.sh test
	./scripts/check_layers.py
	./scripts/check_format.sh
	cmake -S . -B $(BUILD) -DDEALERDUEL_TESTS=ON -DDEALERDUEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	cmake -S . -B $(BUILD)-san -DDEALERDUEL_SANITIZE=ON -DDEALERDUEL_TESTS=ON -DDEALERDUEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-san -j $(JOBS)
	cd $(BUILD)-san && ctest --output-on-failure -j $(TEST_JOBS)
	./scripts/fuzz.sh

# The game alone: no test or benchmark tool is needed to build it.
build:
	@./scripts/setup.sh play
	cmake -S . -B $(BUILD) -DDEALERDUEL_TESTS=OFF -DDEALERDUEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target dealerduel

bench:
	@./scripts/setup.sh bench
	cmake -S . -B $(BUILD) -DDEALERDUEL_TESTS=ON -DDEALERDUEL_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	./bench/run.sh $(BUILD)

# The Debian package, from a release build of its own in $(BUILD)-deb: it leaves
# dealerduel_<version>_<arch>.deb here, for `sudo apt install ./dealerduel_*.deb`.
deb:
	@./scripts/setup.sh deb
	./scripts/deb.sh $(BUILD)-deb . $(CMAKE_FLAGS)

# Formats every C++ file of the project as .clang-format says; `make test` checks it.
format:
	@./scripts/setup.sh test
	./scripts/check_format.sh --fix

clean:
	rm -rf $(BUILD) $(BUILD)-san $(BUILD)-deb dealerduel_*.deb
