# Entry points: make run, make test, make bench, make fuzz, make clean.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

BUILD_DIR := build
FUZZ_DIR := build-fuzz
FUZZ_SECONDS ?= 60
JOBS := $(shell nproc)

# What `make run` starts: the workbench with the sample data files loaded.
RUN_CMD ?= ./$(BUILD_DIR)/qrep samples/save/clients.bin samples/save/orders.bin samples/save/goods.bin

CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
BUILD = cmake --build $(BUILD_DIR) --parallel $(JOBS)

.PHONY: run test bench fuzz clean

run:
	bash scripts/install-deps.sh
	$(CONFIGURE)
	$(BUILD)
	$(RUN_CMD)

test:
	bash scripts/install-deps.sh --test-clients
	$(CONFIGURE)
	$(BUILD)
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j$(JOBS)

bench:
	bash scripts/install-deps.sh --bench
	$(CONFIGURE)
	$(BUILD)
	for b in $(BUILD_DIR)/bench/*; do \
	  if [[ -f "$$b" && -x "$$b" ]]; then echo "== $$b"; "$$b"; fi; \
	done

# Paths handed to the targets are absolute: a target may change its
# working folder (the script one works in a scratch folder of its own).
fuzz:
	bash scripts/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQREP_FUZZ=ON
	cmake --build $(FUZZ_DIR) --parallel $(JOBS)
	shopt -s nullglob; \
	for t in $(FUZZ_DIR)/fuzz/*; do \
	  if [[ -f "$$t" && -x "$$t" ]]; then \
	    name=$$(basename "$$t"); corpus=$(FUZZ_DIR)/corpus/$$name; \
	    mkdir -p "$$corpus"; \
	    seeds=(fuzz/seeds/$$name/*); \
	    [[ $$name != fuzz_data_file ]] || seeds+=(samples/save/*.bin); \
	    for s in "$${seeds[@]}"; do \
	      [[ -e "$$corpus/$$(basename "$$s")" ]] || cp "$$s" "$$corpus/"; \
	    done; \
	    echo "== $$name for $(FUZZ_SECONDS) s"; \
	    "$$t" -max_total_time=$(FUZZ_SECONDS) -artifact_prefix="$(CURDIR)/$(FUZZ_DIR)/" "$(CURDIR)/$$corpus"; \
	  fi; \
	done

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
