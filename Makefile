# Two commands do everything: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# Many tests mostly wait (on tmux, on kills, on the fuzzers' clock): run more of them than cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 > 4 ? $(JOBS) * 2 : 4 )))
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DDEALERDUEL_WERROR=ON
endif

.PHONY: play test build deps sanitize bench clean

play: build
	./$(BUILD)/dealerduel

test: deps
	./scripts/check_layers.py
	cmake -S . -B $(BUILD) -DDEALERDUEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	cmake -S . -B $(BUILD)-san -DDEALERDUEL_SANITIZE=ON -DDEALERDUEL_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-san -j $(JOBS)
	cd $(BUILD)-san && ctest --output-on-failure -j $(TEST_JOBS)
	./scripts/fuzz.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target dealerduel

deps:
	@./scripts/setup.sh

bench: deps
	cmake -S . -B $(BUILD) -DDEALERDUEL_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-san
