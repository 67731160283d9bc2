# Two commands do everything: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Many tests mostly wait (on tmux, on kills, on the fuzzers' clock): run more of them than cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 > 4 ? $(JOBS) * 2 : 4 )))
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DDEALERDUEL_WERROR=ON
endif

.PHONY: play test build sanitize bench deb survey format clean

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

# The game in every terminal emulator of the machine under Xvfb: a markdown table of each one's
# TERM, the forms of F1 and F10 that reach the game, the table after a resize and the exit.
# SURVEY_FLAGS=--shortcuts-off: the emulators again with their F1/F10 shortcuts turned off.
SURVEY_FLAGS ?=
survey:
	@./scripts/setup.sh survey
	cmake -S . -B $(BUILD) -DDEALERDUEL_TESTS=ON -DDEALERDUEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target dealerduel keyprobe
	python3 -B tests/x11/survey.py $(BUILD)/dealerduel $(BUILD)/tests/x11/keyprobe $(SURVEY_FLAGS)

# Formats every C++ file of the project as .clang-format says; `make test` checks it.
format:
	@./scripts/setup.sh test
	./scripts/check_format.sh --fix

clean:
	rm -rf $(BUILD) $(BUILD)-san $(BUILD)-deb dealerduel_*.deb
