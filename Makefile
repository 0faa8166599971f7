BUILD := build
WEB := build-web
JOBS := $(shell nproc)

.PHONY: all deps configure build run test bench clean web serve-web web-test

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
	@if [ -x /usr/bin/chromium ]; then $(MAKE) --no-print-directory web-test; \
	else echo "browser test skipped: no chromium"; fi

# The page in headless Chromium against the native capture tool (tests/web).
web-test: web
	@cd tests/web && npm ci --no-audit --no-fund --silent
	cd tests/web && QUORVANE_NATIVE_BUILD=$(CURDIR)/$(BUILD) QUORVANE_WEB_DIR=$(CURDIR)/$(WEB) node --test

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

# The piece in a browser page: the generated data and banner come from the native tree.
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target data banner
	@tools/web/build.sh $(CURDIR)/$(BUILD) $(CURDIR)/$(WEB)

serve-web: web
	@python3 tools/web/serve.py $(WEB)

clean:
	rm -rf $(BUILD) $(WEB)
