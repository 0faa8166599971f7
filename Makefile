BUILD := build
WEB := build-web
JOBS := $(shell nproc)
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps build run test bench sanitize tsan fuzz package clean web serve-web web-test

all: build

# Packages by purpose (tools/packages/*.txt): watching needs running + building only.
deps:
	@tools/deps.sh running building

# The player and its data only.
run: deps
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quorvane data
	cd $(BUILD) && ./quorvane

# Everything: the programs, the tools, the tests.
build:
	@tools/deps.sh running building testing
	@$(CONFIGURE) -DQUORVANE_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if [ -x /usr/bin/chromium ]; then $(MAKE) --no-print-directory web-test; \
	else echo "browser test skipped: no chromium"; fi

# The page in headless Chromium against the native capture tool (tests/web).
web-test: web
	@cd tests/web && npm ci --prefer-offline --no-audit --no-fund --silent
	cd tests/web && QUORVANE_NATIVE_BUILD=$(CURDIR)/$(BUILD) QUORVANE_WEB_DIR=$(CURDIR)/$(WEB) node --test

# clang build with AddressSanitizer and UndefinedBehaviorSanitizer, its own tree, then every
# test and the whole timeline at 5 frames a second under them. Warnings are the plain build's
# business (-Werror there); clang's own extra ones do not stop this run. The seek previews are
# drawn by a sanitized program while building: Mesa's leaks there could not be told from ours
# (it unloads its driver before the check), so the leak check belongs to tools/sanitize.sh,
# which keeps Mesa loaded; any other finding still stops the build.
sanitize:
	@tools/deps.sh running building testing fuzzing
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUORVANE_TESTS=ON -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=OFF >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(BUILD)-sanitize -j $(JOBS)
	@tools/sanitize.sh $(BUILD)-sanitize

# clang build with ThreadSanitizer, its own tree, then the tests that run threads of ours (the
# ray caster's pool, the work started ahead of a frame, the capture tool with its writer
# thread) and the whole timeline at 2 frames a second under it (tools/tsan.sh); Mesa's own
# races are suppressed in tools/tsan.supp, which says why (the seek previews are drawn under it
# while building, too). make test's slower sibling.
tsan:
	@tools/deps.sh running building testing fuzzing
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUORVANE_TESTS=ON -DQUORVANE_TSAN=ON -DQUORVANE_WERROR=OFF >/dev/null
	@TSAN_OPTIONS=suppressions=$(CURDIR)/tools/tsan.supp cmake --build $(BUILD)-tsan -j $(JOBS)
	@tools/tsan.sh $(BUILD)-tsan

# Every fuzz target for 30 seconds after replaying its kept corpus (fuzz/run.sh takes longer
# runs: fuzz/run.sh 10 is ten minutes each).
fuzz:
	@fuzz/run.sh 30s $(BUILD)-fuzz

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

# The piece in a browser page: the generated data and banner come from the native tree.
web:
	@tools/deps.sh running building web
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target data banner font-atlas icons
	@tools/web/build.sh $(CURDIR)/$(BUILD) $(CURDIR)/$(WEB)

serve-web: web
	@python3 tools/web/serve.py $(WEB)

# quorvane_VERSION_ARCH.deb and quorvane-data_VERSION_all.deb in build/, built as a distribution
# builds them: the upstream tarball by git archive, debian/ beside it, dpkg-buildpackage -us -uc
# -b with the headless tests (in build/package/, with the .orig.tar.xz, the -dbgsym package and
# the .changes beside).
package:
	@tools/deps.sh running building packaging
	packaging/build-deb.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-tsan $(BUILD)-fuzz $(WEB)
