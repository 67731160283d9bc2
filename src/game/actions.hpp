#pragma once
// Forwards to the kernel for the engine's files, which still include it here.
#include "rules/actions.hpp"
