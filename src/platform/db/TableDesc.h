#pragma once
// Table descriptors handed to the engine: value types with the members the
// setup routine fills. Strings are UTF-8.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gardix::platform::db {

// field types and subtypes
inline constexpr std::uint16_t fldZSTRING = 1;
inline constexpr std::uint16_t fldINT32 = 6;
inline constexpr std::uint16_t fldstAUTOINC = 29;

enum CROpType : std::uint32_t { crNOOP = 0, crADD = 1, crCOPY = 2, crMODIFY = 3, crDROP = 4 };

struct FLDDesc {
  std::uint16_t iFldNum = 0;
  std::string szName;
  std::uint16_t iFldType = 0;
  std::uint16_t iSubType = 0;
  std::int16_t iUnits1 = 0;
  std::int16_t iUnits2 = 0;
  std::uint16_t iOffset = 0;
  std::uint16_t iLen = 0;
};

// Index flag bits as the add-index operation takes them.
inline constexpr std::uint8_t idxPrimary = 1u << 1;
inline constexpr std::uint8_t idxUnique = 1u << 2;
inline constexpr std::uint8_t idxDescending = 1u << 3;
inline constexpr std::uint8_t idxMaintained = 1u << 4;
inline constexpr std::uint8_t idxSubset = 1u << 5;
inline constexpr std::uint8_t idxExpIdx = 1u << 6;
inline constexpr std::uint8_t idxCaseInsensitive = 1u << 7;

struct IDXDesc {
  std::string szName;
  std::uint16_t iIndexId = 0;
  std::string szTagName;
  std::string szFormat;
  bool bPrimary = false;
  bool bUnique = false;
  bool bDescending = false;
  bool bMaintained = false;
  bool bSubset = false;
  bool bExpIdx = false;
  std::uint16_t iFldsInKey = 0;
  std::uint16_t iKeyLen = 0;
  bool bOutofDate = false;
  std::uint16_t iKeyExpType = 0;
  std::array<std::uint16_t, 16> aiKeyFld{};  // field numbers counted from 1
  std::string szKeyExp;
  std::string szKeyCond;
  bool bCaseInsensitive = false;
  std::uint16_t iBlockSize = 0;
  std::uint16_t iRestrNum = 0;

  // The Boolean members from a flags byte (bits above); bOutofDate stays false.
  void SetFlags(std::uint8_t flags);
  std::uint8_t Flags() const;
};

struct CRTblDesc {
  std::string szTblName;  // bare file name, with or without ".DB"
  std::string szTblType;  // "PARADOX"
  std::string szErrTblName;
  std::string szUserName;
  std::string szPassword;  // the table's key (scrambled table password); used only when bProtected
  bool bProtected = false;
  bool bPack = false;
  std::uint16_t iFldCount = 0;  // 0 when restructuring: keep the existing fields
  std::vector<CROpType> pecrFldOp;
  std::vector<FLDDesc> pfldDesc;
  std::uint16_t iIdxCount = 0;
  std::vector<CROpType> pecrIdxOp;
  std::vector<IDXDesc> pidxDesc;
  std::uint16_t iSecRecCount = 0;
  std::uint16_t iValChkCount = 0;
  std::uint16_t iRintCount = 0;
  std::uint16_t iOptParams = 0;
  std::vector<FLDDesc> pfldOptParams;  // e.g. "LANGDRIVER"
  std::vector<char> pOptData;          // the optional parameters' values, at each iOffset

  // The value of an optional parameter ("" when absent).
  std::string OptParam(const std::string& name) const;
};

}  // namespace gardix::platform::db
