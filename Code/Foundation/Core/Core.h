#pragma once
// The whole of foundation.core: include this where the module is used.
