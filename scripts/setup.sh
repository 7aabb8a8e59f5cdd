#!/usr/bin/env bash
# Turns a fresh Debian bookworm machine (run as root, as CI is) into a build and test
# machine for this project. Idempotent: a second run only checks what is there.
#
#   scripts/setup.sh            system packages + mingw dependencies under build/deps
#
# What it installs:
#   - the road of the Wine tests, decided once by running a tiny static i386 program and
#     recorded in build/wine-road (see scripts/wine-env.sh): "win32" where the host runs
#     32-bit code; else "win32-qemu" where its pieces can be had (Debian's bookworm-backports
#     reachable, a kernel that lets a user namespace mount a binfmt_misc of its own, root),
#     else "win64", with the reason;
#   - Debian packages: the mingw-w64 toolchains (i686 for the shipped programs, x86_64 for
#     the Wine tests of the win64 road), Wine (wine64; on the win32 road also wine32:i386,
#     with the i386 architecture added; on the win32-qemu road libwine:i386 only, and, in
#     build/qemu-road, the 32-bit loader taken out of the wine32:i386 package and the
#     qemu-i386 emulator out of bookworm-backports' qemu-user), fonts-wine, Xvfb, ImageMagick, CMake, GoogleTest,
#     clang (libFuzzer), the packager's libraries, and the benchmark's tools (GNU time,
#     bzip2, xz);
#   - zlib, bzip2 and libjpeg-turbo from Debian's source packages, built with mingw for
#     both targets into build/deps/mingw-<arch> (size-optimised for the installer stub);
#   - the LZMA SDK's C decoder (LzmaDec.c, from Debian's `lzma` source package) copied to
#     build/deps/lzmadec, the judge of the stub's own LZMA decoder in the native tests;
#   - an unprivileged user for the Wine tests that need the read-only attribute;
#   - the locale ja_JP.UTF-8, for the Wine tests in code page 932.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build   # shared by every build folder
deps=$build/deps
log() { printf '[setup] %s\n' "$*"; }

packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 fonts-wine xvfb xauth x11-utils imagemagick
  cmake make g++ clang libclang-rt-14-dev clang-format
  googletest libgtest-dev
  zlib1g-dev libbz2-dev liblzma-dev libtomlplusplus-dev libzopfli-dev libdeflate-dev
  osslsigncode openssl libssl-dev
  dpkg-dev file locales
  time bzip2 xz-utils
  python3-jsonschema python3-yaml
)

# A static i386 Linux program of 93 bytes: an ELF header, one loadable segment, and the code
# "mov eax, 1; xor ebx, ebx; int 0x80" (exit(0)). Written byte by byte: nothing needs to
# be installed to build it.
write_i386_probe() {
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'  >"$1"  # ident: 32-bit, LE
  printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08'             >>"$1"  # exec, i386, v1, entry
  printf '\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'             >>"$1"  # phoff, shoff, flags
  printf '\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'             >>"$1"  # sizes, 1 phdr, no sections
  printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' >>"$1"  # LOAD from 0 at 0x08048000
  printf '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' >>"$1"  # 93 bytes, r-x, align
  printf '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'                             >>"$1"  # exit(0)
  chmod +x "$1"
}

# Decides once which build the Wine tests run: the shipped i686 programs where this host runs
# 32-bit code; where it refuses it, the same programs through qemu-user if that road can be
# built (setup_qemu_road decides), else the x86_64 build. The answer, with its reason, goes
# to build/wine-road.
decide_wine_road() {
  local file=$build/wine-road probe=$build/i386-probe status
  WINE_ROAD_DECIDED=
  if [ -s "$file" ]; then
    WINE_ROAD_DECIDED=$(cut -d' ' -f1 "$file")
    # The pieces of the qemu road live in build/: gone with it, they are fetched again.
    if [ "$WINE_ROAD_DECIDED" != win32-qemu ] || [ -f "$qemu_road/.ready" ]; then
      log "Wine road: $(cat "$file")"
      return
    fi
  fi
  mkdir -p "$build"
  write_i386_probe "$probe"
  if "$probe" >/dev/null 2>&1; then
    echo "win32 this host runs 32-bit code (a static i386 program exited normally)" >"$file"
    WINE_ROAD_DECIDED=win32
    log "Wine road: $(cat "$file")"
  else
    status=$?
    WINE_ROAD_DECIDED=win32-qemu
    WINE_ROAD_REFUSED="this host refuses 32-bit code (a static i386 program could not run, status $status)"
    rm -f "$file"   # written by setup_qemu_road, once its pieces are there or not
  fi
  rm -f "$probe"
}

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

install_packages() {
  local missing
  # The win32 road (decided, or forced by RAV_WINE_ROAD) runs the i686 programs with
  # Debian's 32-bit Wine. (The win32-qemu road's i386 packages come in setup_qemu_road: a
  # failure there falls back to the win64 road.)
  if [ "${RAV_WINE_ROAD:-$WINE_ROAD_DECIDED}" = win32 ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    packages+=(wine32:i386)
  fi
  missing=$(missing_packages)
  if [ -z "$missing" ] && [ -f /etc/apt/sources.list.d/project-src.sources ]; then
    log "system packages present"
    return
  fi
  log "installing system packages"
  export DEBIAN_FRONTEND=noninteractive
  # Source packages of the same mirror and suites as the machine's own list.
  local src=/etc/apt/sources.list.d/project-src.sources
  if [ ! -f "$src" ]; then
    local uri
    uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1 | awk '{print $2}')
    [ -n "$uri" ] || uri=http://deb.debian.org/debian
    cat > "$src" <<SRC
Types: deb-src
URIs: $uri
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  apt-get update -qq
  # Recommends of wine pull in a desktop's worth of packages that the tests do not use.
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
}

# Fetches Debian's source package $1 into $deps/src and prints its folder.
fetch_source() {
  local pkg=$1 dir
  mkdir -p "$deps/src"
  dir=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$deps/src" && apt-get source -qq "$pkg" >/dev/null 2>&1) || {
      echo "apt-get source $pkg failed" >&2; exit 1; }
    dir=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | head -n 1)
  fi
  echo "$dir"
}

CFLAGS_DEPS="-Os -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables"
# bzip2 without its stdio layer: the stub has no use for it, and it would pull in printf.
BZ_FLAGS="-DBZ_NO_STDIO"

# done NAME FLAGS: true when NAME was built with exactly these flags.
done_with() { [ "$(cat "$prefix/.built-$1" 2>/dev/null)" = "$2" ]; }

# zlib without its gzip layer: the archive holds zlib streams only, and the gzip header
# check would pull in the CRC-32 tables (about 6 KB of the stub).
ZLIB_FLAGS="-DNO_GZIP"

build_zlib() {
  local arch=$1 prefix=$deps/mingw-$1 CROSS=$1-w64-mingw32
  done_with zlib "$CFLAGS_DEPS $ZLIB_FLAGS" && return
  log "building zlib with mingw ($arch)"
  local dir obj
  dir=$(fetch_source zlib)
  obj=$deps/obj/$arch/zlib; rm -rf "$obj"; mkdir -p "$obj" "$prefix/lib" "$prefix/include"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
           inflate inftrees trees uncompr zutil; do
    $CROSS-gcc $CFLAGS_DEPS $ZLIB_FLAGS -I"$dir" -c "$dir/$f.c" -o "$obj/$f.o"
  done
  rm -f "$prefix/lib/libz.a"
  $CROSS-ar rcs "$prefix/lib/libz.a" "$obj"/*.o
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
  echo "$CFLAGS_DEPS $ZLIB_FLAGS" > "$prefix/.built-zlib"
}

build_bzip2() {
  local arch=$1 prefix=$deps/mingw-$1 CROSS=$1-w64-mingw32
  done_with bzip2 "$CFLAGS_DEPS $BZ_FLAGS" && return
  log "building bzip2 with mingw ($arch)"
  local dir obj
  dir=$(fetch_source bzip2)
  obj=$deps/obj/$arch/bzip2; rm -rf "$obj"; mkdir -p "$obj" "$prefix/lib" "$prefix/include"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    $CROSS-gcc $CFLAGS_DEPS $BZ_FLAGS -I"$dir" -c "$dir/$f.c" -o "$obj/$f.o"
  done
  rm -f "$prefix/lib/libbz2.a"
  $CROSS-ar rcs "$prefix/lib/libbz2.a" "$obj"/*.o
  cp "$dir/bzlib.h" "$prefix/include/"
  echo "$CFLAGS_DEPS $BZ_FLAGS" > "$prefix/.built-bzip2"
}

# The LZMA SDK's decoder (LzmaDec.c alone, from Debian's `lzma` source package), copied for
# the native build only: the tests judge the stub's own LZMA decoder against it and time
# the two side by side (tests/installer/archive/lzma_decoder_test.cpp).
LZMA_NATIVE=$deps/lzmadec
copy_lzmadec() {
  [ -f "$LZMA_NATIVE/LzmaDec.c" ] && return
  local dir
  dir=$(fetch_source lzma)
  mkdir -p "$LZMA_NATIVE"
  cp "$dir/C/LzmaDec.c" "$dir/C/LzmaDec.h" "$dir/C/Types.h" "$LZMA_NATIVE/"
}

# bzip2's table of its randomised blocks (512 numbers below 1,000) as 16-bit values, for the
# stub's own bzip2 decoder (installer/archive/bzip2_decoder.cpp; the library keeps it as 2 KB
# of ints). Made from the library's own source, so the two cannot differ; a native test
# compares them. (The mingw libbz2 is linked by the Wine test programs only.)
make_bzip2_random_table() {
  local out=$deps/generated/bzip2_random.h dir numbers
  [ -s "$out" ] && return
  dir=$(fetch_source bzip2)
  numbers=$(awk '/BZ2_rNums\[512\]/ { on = 1; next } on && /}/ { on = 0 } on' "$dir/randtable.c" \
    | tr -d ' \r\n')
  [ "$(echo "$numbers" | tr ',' '\n' | grep -c '^[0-9][0-9]*$')" = 512 ] \
    || { echo "setup: bzip2's randtable.c does not hold 512 numbers" >&2; exit 1; }
  mkdir -p "$deps/generated"
  {
    echo "// Made by scripts/setup.sh from bzip2's randtable.c: BZ2_rNums as 16-bit values."
    echo "#pragma once"
    echo "static const unsigned short Bzip2RandomTable[512] = {${numbers%,}};"
  } >"$out.tmp" && mv "$out.tmp" "$out"
}

build_libjpeg() {
  local arch=$1 prefix=$deps/mingw-$1 CROSS=$1-w64-mingw32
  done_with libjpeg "$CFLAGS_DEPS" && return
  log "building libjpeg-turbo with mingw ($arch)"
  local dir
  dir=$(fetch_source libjpeg-turbo)
  rm -rf "$deps/obj/$arch/libjpeg"
  cmake -S "$dir" -B "$deps/obj/$arch/libjpeg" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DCMAKE_C_FLAGS="$CFLAGS_DEPS" >"$deps/obj/$arch/libjpeg.log" 2>&1
  cmake --build "$deps/obj/$arch/libjpeg" -j"$(nproc)" --target jpeg-static >>"$deps/obj/$arch/libjpeg.log" 2>&1
  cp "$deps/obj/$arch/libjpeg/libjpeg.a" "$prefix/lib/"
  cp "$dir/jpeglib.h" "$dir/jmorecfg.h" "$dir/jerror.h" "$deps/obj/$arch/libjpeg/jconfig.h" "$prefix/include/"
  echo "$CFLAGS_DEPS" > "$prefix/.built-libjpeg"
}

# The win32-qemu road's pieces, into build/qemu-road: Wine's i386 libraries (libwine:i386,
# installed), the 32-bit loader taken out of the wine32:i386 package (installing that package
# would take /usr/bin/wine over for every program, and break the win64 road), and the
# qemu-i386 emulator out of bookworm-backports' qemu-user (bookworm's own 7.2 is far too slow
# for Wine). Then the whole road is tried on the i386 probe (scripts/wine-qemu.sh). Where
# the road was decided here and a piece cannot be had, the win64 road is recorded with the
# reason; a forced road (RAV_WINE_ROAD) fails instead.
qemu_road=$build/qemu-road
qemu_road_fail() {
  if [ -n "${RAV_WINE_ROAD:-}" ]; then
    log "the win32-qemu road (forced by RAV_WINE_ROAD) cannot be built: $*"
    exit 1
  fi
  echo "win64 ${WINE_ROAD_REFUSED:-this host refuses 32-bit code}, and the qemu-user road cannot be built here: $*" >"$build/wine-road"
  log "Wine road: $(cat "$build/wine-road")"
}
setup_qemu_road() {
  [ "${RAV_WINE_ROAD:-$WINE_ROAD_DECIDED}" = win32-qemu ] || return 0
  if [ -f "$qemu_road/.ready" ]; then
    [ -n "${WINE_ROAD_REFUSED:-}" ] && record_qemu_road
    return 0
  fi
  log "building the win32-qemu road (the i686 programs through qemu-user) in $qemu_road"
  [ "$(id -u)" = 0 ] || { qemu_road_fail "it needs root"; return 0; }
  local why
  why=$("$root/scripts/wine-qemu.sh" --check 2>&1) || { qemu_road_fail "${why#wine-qemu: }"; return 0; }
  export DEBIAN_FRONTEND=noninteractive
  local bpo=/etc/apt/sources.list.d/project-backports.sources
  if [ ! -f "$bpo" ]; then
    local uri
    uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1 | awk '{print $2}')
    [ -n "$uri" ] || uri=http://deb.debian.org/debian
    # Backports are never installed unless asked for by name: nothing else changes.
    cat >"$bpo" <<SRC
Types: deb
URIs: $uri
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  fi
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq >/dev/null 2>&1 || true
  if ! apt-get install -y -qq --no-install-recommends libwine:i386 >"$build/qemu-road.log" 2>&1; then
    qemu_road_fail "libwine:i386 could not be installed (see $build/qemu-road.log)"; return 0
  fi
  rm -rf "$qemu_road.new"; mkdir -p "$qemu_road.new/debs"
  if ! (cd "$qemu_road.new/debs" && apt-get download -qq qemu-user/bookworm-backports wine32:i386) \
       >>"$build/qemu-road.log" 2>&1; then
    rm -rf "$qemu_road.new"
    qemu_road_fail "qemu-user of bookworm-backports or wine32:i386 could not be downloaded (see $build/qemu-road.log)"
    return 0
  fi
  # Only the two programs are kept (the qemu-user package holds some 60 emulators).
  if ! { dpkg-deb --fsys-tarfile "$qemu_road.new"/debs/qemu-user_*.deb | tar -x -C "$qemu_road.new" ./usr/bin/qemu-i386 &&
         dpkg-deb --fsys-tarfile "$qemu_road.new"/debs/wine32_*.deb | tar -x -C "$qemu_road.new" ./usr/lib/wine/wine; } \
       >>"$build/qemu-road.log" 2>&1; then
    rm -rf "$qemu_road.new"
    qemu_road_fail "qemu-i386 or the 32-bit loader was not in its package (see $build/qemu-road.log)"
    return 0
  fi
  rm -rf "$qemu_road.new/debs"
  # The loader looks for its libraries and data beside itself (../i386-linux-gnu/wine,
  # ../../share/wine): links to those that libwine:i386 and wine installed.
  ln -s /usr/lib/i386-linux-gnu "$qemu_road.new/usr/lib/i386-linux-gnu"
  mkdir -p "$qemu_road.new/usr/share"
  ln -s /usr/share/wine "$qemu_road.new/usr/share/wine"
  rm -rf "$qemu_road"; mv "$qemu_road.new" "$qemu_road"
  local probe=$build/i386-probe status=0
  write_i386_probe "$probe"
  RAV_QEMU_ROAD=$qemu_road "$root/scripts/wine-qemu.sh" --run "$probe" >>"$build/qemu-road.log" 2>&1 || status=$?
  rm -f "$probe"
  if [ $status != 0 ]; then
    qemu_road_fail "the i386 probe did not run through qemu-user (status $status, see $build/qemu-road.log)"
    return 0
  fi
  touch "$qemu_road/.ready"
  log "win32-qemu road: $(du -sh --apparent-size "$qemu_road" | cut -f1) in $qemu_road"
  [ -n "${WINE_ROAD_REFUSED:-}" ] && record_qemu_road
  return 0
}
record_qemu_road() {
  echo "win32-qemu $WINE_ROAD_REFUSED" >"$build/wine-road"
  log "Wine road: $(cat "$build/wine-road")"
}

make_test_user() {
  id ravtest >/dev/null 2>&1 && return
  log "creating the unprivileged test user ravtest"
  useradd --system --no-create-home --shell /usr/sbin/nologin ravtest
}

# The Japanese locale the double-byte Wine tests run in: Wine takes the ANSI code page from
# the Unix locale (ja_JP.UTF-8 gives code page 932).
make_japanese_locale() {
  locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8' && return
  log "generating the locale ja_JP.UTF-8"
  localedef -i ja_JP -c -f UTF-8 -A /usr/share/locale/locale.alias ja_JP.UTF-8
}

start=$(date +%s)
decide_wine_road
install_packages
setup_qemu_road
for arch in i686 x86_64; do
  mkdir -p "$deps/mingw-$arch" "$deps/obj/$arch"
  build_zlib $arch
  build_bzip2 $arch
  make_bzip2_random_table
  build_libjpeg $arch
done
copy_lzmadec
make_test_user
make_japanese_locale
log "done in $(( $(date +%s) - start )) s"
