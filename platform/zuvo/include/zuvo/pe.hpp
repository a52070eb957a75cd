#pragma once
#include "zuvo/binary.hpp"
#include "zuvo/stream.hpp"
