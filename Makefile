BUILD := build
JOBS := $(shell nproc)
CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps build run test bench package clean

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

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

# quorvane_VERSION_ARCH.deb in build/, made of what `cmake --install` installs.
package:
	@tools/deps.sh running building packaging
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target installed-files
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD)
