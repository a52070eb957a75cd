# Loader fixtures, built by clang and the lld linkers from tests/fixtures/views/ into
# ${ZB_FIXTURE_DIR}/views/: ELF shared objects and an executable for several machines (one for
# Android with packed and RELR relocation tables), PE DLLs importing from a second DLL, COFF
# objects, thin and fat Mach-O files.
set(VIEWS_SRC ${CMAKE_SOURCE_DIR}/tests/fixtures/views)
set(VIEWS_OUT ${ZB_FIXTURE_DIR}/views)
file(MAKE_DIRECTORY ${VIEWS_OUT})
find_program(LLD_LINK_EXE NAMES lld-link lld-link-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(LD64_LLD_EXE NAMES ld64.lld ld64.lld-14 PATHS /usr/lib/llvm-14/bin REQUIRED)

set(VIEWS_FIXTURES)
set(SAMPLE ${VIEWS_SRC}/sample.c)
set(EXTERNAL ${VIEWS_SRC}/external.c)

function(views_fixture output)
  add_custom_command(OUTPUT ${VIEWS_OUT}/${output} ${ARGN} VERBATIM)
  set(VIEWS_FIXTURES ${VIEWS_FIXTURES} ${VIEWS_OUT}/${output} PARENT_SCOPE)
endfunction()

# ELF shared objects.
foreach(pair "x86_64;x86_64-linux-gnu" "aarch64;aarch64-linux-gnu" "armv7;armv7a-linux-gnueabihf"
             "x86;i386-linux-gnu")
  list(GET pair 0 name)
  list(GET pair 1 triple)
  views_fixture(libsample-${name}.so
    COMMAND ${CLANG_EXE} --target=${triple} -O1 -fPIC -nostdlib -shared -fuse-ld=lld
            -Wl,-soname,libsample.so -o ${VIEWS_OUT}/libsample-${name}.so ${SAMPLE}
    DEPENDS ${SAMPLE})
endforeach()
views_fixture(libsample-android-aarch64.so
  COMMAND ${CLANG_EXE} --target=aarch64-linux-android29 -O1 -fPIC -nostdlib -shared -fuse-ld=lld
          -Wl,--pack-dyn-relocs=android+relr -o ${VIEWS_OUT}/libsample-android-aarch64.so ${SAMPLE}
  DEPENDS ${SAMPLE})
views_fixture(sample-x86_64
  COMMAND ${CLANG_EXE} --target=x86_64-linux-gnu -O1 -nostdlib -static -fuse-ld=lld
          -Wl,-e,entry_point -o ${VIEWS_OUT}/sample-x86_64 ${SAMPLE} ${EXTERNAL}
  DEPENDS ${SAMPLE} ${EXTERNAL})

# PE DLLs (importing external_counter from external-<arch>.dll) and COFF objects.
foreach(arch x86_64 aarch64 i686)
  set(triple ${arch}-pc-windows-msvc)
  views_fixture(sample-${arch}.obj
    COMMAND ${CLANG_EXE} --target=${triple} -O1 -c -o ${VIEWS_OUT}/sample-${arch}.obj ${SAMPLE}
    DEPENDS ${SAMPLE})
  views_fixture(external-${arch}.dll
    COMMAND ${CLANG_EXE} --target=${triple} -O1 -c -o ${VIEWS_OUT}/external-${arch}.obj ${EXTERNAL}
    COMMAND ${LLD_LINK_EXE} /dll /noentry /nodefaultlib /export:external_counter
            /out:${VIEWS_OUT}/external-${arch}.dll /implib:${VIEWS_OUT}/external-${arch}.lib
            ${VIEWS_OUT}/external-${arch}.obj
    BYPRODUCTS ${VIEWS_OUT}/external-${arch}.lib ${VIEWS_OUT}/external-${arch}.obj
    DEPENDS ${EXTERNAL})
  views_fixture(sample-${arch}.dll
    COMMAND ${LLD_LINK_EXE} /dll /nodefaultlib /entry:entry_point /export:add_numbers
            /export:use_external /export:exported_value,DATA /out:${VIEWS_OUT}/sample-${arch}.dll
            ${VIEWS_OUT}/sample-${arch}.obj ${VIEWS_OUT}/external-${arch}.lib
    DEPENDS ${VIEWS_OUT}/sample-${arch}.obj ${VIEWS_OUT}/external-${arch}.dll)
endforeach()

# Mach-O: thin dylibs, an executable and a fat dylib.
foreach(arch x86_64 arm64)
  views_fixture(libsample-${arch}.dylib
    COMMAND ${CLANG_EXE} --target=${arch}-apple-macos11 -O1 -c -o ${VIEWS_OUT}/sample-${arch}.o ${SAMPLE}
    COMMAND ${LD64_LLD_EXE} -arch ${arch} -platform_version macos 11.0 11.0 -dylib
            -undefined dynamic_lookup -o ${VIEWS_OUT}/libsample-${arch}.dylib ${VIEWS_OUT}/sample-${arch}.o
    BYPRODUCTS ${VIEWS_OUT}/sample-${arch}.o
    DEPENDS ${SAMPLE})
endforeach()
views_fixture(sample-macho-x86_64
  COMMAND ${LD64_LLD_EXE} -arch x86_64 -platform_version macos 11.0 11.0 -e _entry_point
          -undefined dynamic_lookup -o ${VIEWS_OUT}/sample-macho-x86_64 ${VIEWS_OUT}/sample-x86_64.o
  DEPENDS ${VIEWS_OUT}/libsample-x86_64.dylib)
views_fixture(libsample-fat.dylib
  COMMAND ${LLVM_LIPO_EXE} -create -output ${VIEWS_OUT}/libsample-fat.dylib
          ${VIEWS_OUT}/libsample-x86_64.dylib ${VIEWS_OUT}/libsample-arm64.dylib
  DEPENDS ${VIEWS_OUT}/libsample-x86_64.dylib ${VIEWS_OUT}/libsample-arm64.dylib)

add_custom_target(views_fixtures ALL DEPENDS ${VIEWS_FIXTURES})
