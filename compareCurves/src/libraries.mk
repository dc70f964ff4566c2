# Rules shared by Makevars and Makevars.win, which set LIBRARY_EXT (the host's
# file name ending, without a "lib" prefix), LIBRARY_LDFLAGS and
# LIBRARY_LINK_FLAGS before including this file.
#
# One shared library per folder here that holds sources, from all of them,
# with the headers of common/ that they share. The folders are copied from
# Functions/ when the source package is built (tools/build-r-package.sh), so
# the repository keeps one copy; a new library needs no change here.
#
# Compiled with R's compiler and flags, then the project's (common/flags.mk)
# last, so that they win over anything in R's or the user's flags. Linked by
# the C driver, as the CMake build does, so that no C++ runtime comes in and
# the files import from the C library only; not linked against R, whose
# routines the libraries do not call.

ifeq ($(wildcard common/flags.mk),)
$(error the libraries' sources are not in src/: build the source package with tools/build-r-package.sh and install the tarball it makes)
endif
include common/flags.mk

LIBRARIES = $(sort $(patsubst %/,%,$(dir $(wildcard */*.cpp))))
LIBRARY_OBJECTS = $(patsubst %.cpp,%.o,$(wildcard */*.cpp))

.PHONY: all
all: $(LIBRARIES:=$(LIBRARY_EXT))

# What the compiler targets, from its predefined macros (with R's flags).
TARGET_MACROS = $(shell echo | $(CXX) $(CXXFLAGS) -dM -E -x c++ - 2>/dev/null)
TARGET_FP_FLAGS = $(if $(findstring __x86_64__,$(TARGET_MACROS)),$(FP_FLAGS_X86_64))
# R's link-time optimisation (R CMD INSTALL --use-LTO) stays off: the C driver
# links these objects without it.
LIBRARY_CXXFLAGS = $(FP_FLAGS) $(TARGET_FP_FLAGS) $(LIBRARY_FLAGS) -fno-lto

$(LIBRARY_OBJECTS): %.o: %.cpp
	$(CXX) $(ALL_CPPFLAGS) $(ALL_CXXFLAGS) $(LIBRARY_CXXFLAGS) -c $< -o $@

.SECONDEXPANSION:
$(LIBRARIES:=$(LIBRARY_EXT)): %$(LIBRARY_EXT): $$(subst .cpp,.o,$$(wildcard $$*/*.cpp))
	$(CC) $(LIBRARY_LDFLAGS) -o $@ $^ $(LIBRARY_LINK_FLAGS)
