#pragma once
// A folder of src/core that is no layer.
