BUILD := build
JOBS := $(shell nproc)

.PHONY: all deps configure build run test bench sanitize clean

all: build

deps:
	@tools/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./quorvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# clang build with AddressSanitizer and UndefinedBehaviorSanitizer, its own tree, then every
# test and the whole timeline at 5 frames a second under them. Warnings are the plain build's
# business (-Werror there); clang's own extra ones do not stop this run.
sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@tools/sanitize.sh $(BUILD)-sanitize

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
