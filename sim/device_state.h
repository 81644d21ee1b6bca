#pragma once
namespace quillon::sim { struct DeviceState {}; }
