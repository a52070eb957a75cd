// Standard names of relocation types, by machine.
#include <algorithm>
#include <string>

#include "zuvo/elf.hpp"

namespace ZUVO::ELF {

namespace {

struct Name {
  uint32_t type;
  const char* name;
};

constexpr Name kX86_64[] = {
    {0, "NONE"}, {1, "64"}, {2, "PC32"}, {3, "GOT32"}, {4, "PLT32"}, {5, "COPY"},
    {6, "GLOB_DAT"}, {7, "JUMP_SLOT"}, {8, "RELATIVE"}, {9, "GOTPCREL"}, {10, "32"},
    {11, "32S"}, {12, "16"}, {13, "PC16"}, {14, "8"}, {15, "PC8"}, {16, "DTPMOD64"},
    {17, "DTPOFF64"}, {18, "TPOFF64"}, {19, "TLSGD"}, {20, "TLSLD"}, {21, "DTPOFF32"},
    {22, "GOTTPOFF"}, {23, "TPOFF32"}, {24, "PC64"}, {25, "GOTOFF64"}, {26, "GOTPC32"},
    {27, "GOT64"}, {28, "GOTPCREL64"}, {29, "GOTPC64"}, {30, "GOTPLT64"}, {31, "PLTOFF64"},
    {32, "SIZE32"}, {33, "SIZE64"}, {34, "GOTPC32_TLSDESC"}, {35, "TLSDESC_CALL"},
    {36, "TLSDESC"}, {37, "IRELATIVE"}, {38, "RELATIVE64"}, {41, "GOTPCRELX"},
    {42, "REX_GOTPCRELX"},
};

constexpr Name kI386[] = {
    {0, "NONE"}, {1, "32"}, {2, "PC32"}, {3, "GOT32"}, {4, "PLT32"}, {5, "COPY"},
    {6, "GLOB_DAT"}, {7, "JUMP_SLOT"}, {8, "RELATIVE"}, {9, "GOTOFF"}, {10, "GOTPC"},
    {11, "32PLT"}, {14, "TLS_TPOFF"}, {15, "TLS_IE"}, {16, "TLS_GOTIE"}, {17, "TLS_LE"},
    {18, "TLS_GD"}, {19, "TLS_LDM"}, {20, "16"}, {21, "PC16"}, {22, "8"}, {23, "PC8"},
    {24, "TLS_GD_32"}, {25, "TLS_GD_PUSH"}, {26, "TLS_GD_CALL"}, {27, "TLS_GD_POP"},
    {28, "TLS_LDM_32"}, {29, "TLS_LDM_PUSH"}, {30, "TLS_LDM_CALL"}, {31, "TLS_LDM_POP"},
    {32, "TLS_LDO_32"}, {33, "TLS_IE_32"}, {34, "TLS_LE_32"}, {35, "TLS_DTPMOD32"},
    {36, "TLS_DTPOFF32"}, {37, "TLS_TPOFF32"}, {38, "SIZE32"}, {39, "TLS_GOTDESC"},
    {40, "TLS_DESC_CALL"}, {41, "TLS_DESC"}, {42, "IRELATIVE"}, {43, "GOT32X"},
};

constexpr Name kArm[] = {
    {0, "NONE"}, {1, "PC24"}, {2, "ABS32"}, {3, "REL32"}, {4, "LDR_PC_G0"}, {5, "ABS16"},
    {6, "ABS12"}, {7, "THM_ABS5"}, {8, "ABS8"}, {9, "SBREL32"}, {10, "THM_CALL"},
    {11, "THM_PC8"}, {12, "BREL_ADJ"}, {13, "TLS_DESC"}, {14, "THM_SWI8"}, {15, "XPC25"},
    {16, "THM_XPC22"}, {17, "TLS_DTPMOD32"}, {18, "TLS_DTPOFF32"}, {19, "TLS_TPOFF32"},
    {20, "COPY"}, {21, "GLOB_DAT"}, {22, "JUMP_SLOT"}, {23, "RELATIVE"}, {24, "GOTOFF32"},
    {25, "BASE_PREL"}, {26, "GOT_BREL"}, {27, "PLT32"}, {28, "CALL"}, {29, "JUMP24"},
    {30, "THM_JUMP24"}, {31, "BASE_ABS"}, {32, "ALU_PCREL_7_0"}, {33, "ALU_PCREL_15_8"},
    {34, "ALU_PCREL_23_15"}, {35, "LDR_SBREL_11_0_NC"}, {36, "ALU_SBREL_19_12_NC"},
    {37, "ALU_SBREL_27_20_CK"}, {38, "TARGET1"}, {39, "SBREL31"}, {40, "V4BX"},
    {41, "TARGET2"}, {42, "PREL31"}, {43, "MOVW_ABS_NC"}, {44, "MOVT_ABS"},
    {45, "MOVW_PREL_NC"}, {46, "MOVT_PREL"}, {47, "THM_MOVW_ABS_NC"}, {48, "THM_MOVT_ABS"},
    {49, "THM_MOVW_PREL_NC"}, {50, "THM_MOVT_PREL"}, {51, "THM_JUMP19"}, {52, "THM_JUMP6"},
    {53, "THM_ALU_PREL_11_0"}, {54, "THM_PC12"}, {55, "ABS32_NOI"}, {56, "REL32_NOI"},
    {57, "ALU_PC_G0_NC"}, {58, "ALU_PC_G0"}, {59, "ALU_PC_G1_NC"}, {60, "ALU_PC_G1"},
    {61, "ALU_PC_G2"}, {62, "LDR_PC_G1"}, {63, "LDR_PC_G2"}, {64, "LDRS_PC_G0"},
    {65, "LDRS_PC_G1"}, {66, "LDRS_PC_G2"}, {67, "LDC_PC_G0"}, {68, "LDC_PC_G1"},
    {69, "LDC_PC_G2"}, {70, "ALU_SB_G0_NC"}, {71, "ALU_SB_G0"}, {72, "ALU_SB_G1_NC"},
    {73, "ALU_SB_G1"}, {74, "ALU_SB_G2"}, {75, "LDR_SB_G0"}, {76, "LDR_SB_G1"},
    {77, "LDR_SB_G2"}, {78, "LDRS_SB_G0"}, {79, "LDRS_SB_G1"}, {80, "LDRS_SB_G2"},
    {81, "LDC_SB_G0"}, {82, "LDC_SB_G1"}, {83, "LDC_SB_G2"}, {84, "MOVW_BREL_NC"},
    {85, "MOVT_BREL"}, {86, "MOVW_BREL"}, {87, "THM_MOVW_BREL_NC"}, {88, "THM_MOVT_BREL"},
    {89, "THM_MOVW_BREL"}, {90, "TLS_GOTDESC"}, {91, "TLS_CALL"}, {92, "TLS_DESCSEQ"},
    {93, "THM_TLS_CALL"}, {94, "PLT32_ABS"}, {95, "GOT_ABS"}, {96, "GOT_PREL"},
    {97, "GOT_BREL12"}, {98, "GOTOFF12"}, {99, "GOTRELAX"}, {100, "GNU_VTENTRY"},
    {101, "GNU_VTINHERIT"}, {102, "THM_JUMP11"}, {103, "THM_JUMP8"}, {104, "TLS_GD32"},
    {105, "TLS_LDM32"}, {106, "TLS_LDO32"}, {107, "TLS_IE32"}, {108, "TLS_LE32"},
    {109, "TLS_LDO12"}, {110, "TLS_LE12"}, {111, "TLS_IE12GP"}, {160, "IRELATIVE"},
};

constexpr Name kAArch64[] = {
    {0, "NONE"}, {257, "ABS64"}, {258, "ABS32"}, {259, "ABS16"}, {260, "PREL64"},
    {261, "PREL32"}, {262, "PREL16"}, {263, "MOVW_UABS_G0"}, {264, "MOVW_UABS_G0_NC"},
    {265, "MOVW_UABS_G1"}, {266, "MOVW_UABS_G1_NC"}, {267, "MOVW_UABS_G2"},
    {268, "MOVW_UABS_G2_NC"}, {269, "MOVW_UABS_G3"}, {270, "MOVW_SABS_G0"},
    {271, "MOVW_SABS_G1"}, {272, "MOVW_SABS_G2"}, {273, "LD_PREL_LO19"},
    {274, "ADR_PREL_LO21"}, {275, "ADR_PREL_PG_HI21"}, {276, "ADR_PREL_PG_HI21_NC"},
    {277, "ADD_ABS_LO12_NC"}, {278, "LDST8_ABS_LO12_NC"}, {279, "TSTBR14"},
    {280, "CONDBR19"}, {282, "JUMP26"}, {283, "CALL26"}, {284, "LDST16_ABS_LO12_NC"},
    {285, "LDST32_ABS_LO12_NC"}, {286, "LDST64_ABS_LO12_NC"}, {287, "MOVW_PREL_G0"},
    {288, "MOVW_PREL_G0_NC"}, {289, "MOVW_PREL_G1"}, {290, "MOVW_PREL_G1_NC"},
    {291, "MOVW_PREL_G2"}, {292, "MOVW_PREL_G2_NC"}, {293, "MOVW_PREL_G3"},
    {299, "LDST128_ABS_LO12_NC"}, {300, "MOVW_GOTOFF_G0"}, {301, "MOVW_GOTOFF_G0_NC"},
    {302, "MOVW_GOTOFF_G1"}, {303, "MOVW_GOTOFF_G1_NC"}, {304, "MOVW_GOTOFF_G2"},
    {305, "MOVW_GOTOFF_G2_NC"}, {306, "MOVW_GOTOFF_G3"}, {307, "GOTREL64"},
    {308, "GOTREL32"}, {309, "GOT_LD_PREL19"}, {310, "LD64_GOTOFF_LO15"},
    {311, "ADR_GOT_PAGE"}, {312, "LD64_GOT_LO12_NC"}, {313, "LD64_GOTPAGE_LO15"},
    {512, "TLSGD_ADR_PREL21"}, {513, "TLSGD_ADR_PAGE21"}, {514, "TLSGD_ADD_LO12_NC"},
    {515, "TLSGD_MOVW_G1"}, {516, "TLSGD_MOVW_G0_NC"}, {517, "TLSLD_ADR_PREL21"},
    {518, "TLSLD_ADR_PAGE21"}, {519, "TLSLD_ADD_LO12_NC"}, {520, "TLSLD_MOVW_G1"},
    {521, "TLSLD_MOVW_G0_NC"}, {522, "TLSLD_LD_PREL19"}, {523, "TLSLD_MOVW_DTPREL_G2"},
    {524, "TLSLD_MOVW_DTPREL_G1"}, {525, "TLSLD_MOVW_DTPREL_G1_NC"},
    {526, "TLSLD_MOVW_DTPREL_G0"}, {527, "TLSLD_MOVW_DTPREL_G0_NC"},
    {528, "TLSLD_ADD_DTPREL_HI12"}, {529, "TLSLD_ADD_DTPREL_LO12"},
    {530, "TLSLD_ADD_DTPREL_LO12_NC"}, {531, "TLSLD_LDST8_DTPREL_LO12"},
    {532, "TLSLD_LDST8_DTPREL_LO12_NC"}, {533, "TLSLD_LDST16_DTPREL_LO12"},
    {534, "TLSLD_LDST16_DTPREL_LO12_NC"}, {535, "TLSLD_LDST32_DTPREL_LO12"},
    {536, "TLSLD_LDST32_DTPREL_LO12_NC"}, {537, "TLSLD_LDST64_DTPREL_LO12"},
    {538, "TLSLD_LDST64_DTPREL_LO12_NC"}, {539, "TLSIE_MOVW_GOTTPREL_G1"},
    {540, "TLSIE_MOVW_GOTTPREL_G0_NC"}, {541, "TLSIE_ADR_GOTTPREL_PAGE21"},
    {542, "TLSIE_LD64_GOTTPREL_LO12_NC"}, {543, "TLSIE_LD_GOTTPREL_PREL19"},
    {544, "TLSLE_MOVW_TPREL_G2"}, {545, "TLSLE_MOVW_TPREL_G1"},
    {546, "TLSLE_MOVW_TPREL_G1_NC"}, {547, "TLSLE_MOVW_TPREL_G0"},
    {548, "TLSLE_MOVW_TPREL_G0_NC"}, {549, "TLSLE_ADD_TPREL_HI12"},
    {550, "TLSLE_ADD_TPREL_LO12"}, {551, "TLSLE_ADD_TPREL_LO12_NC"},
    {552, "TLSLE_LDST8_TPREL_LO12"}, {553, "TLSLE_LDST8_TPREL_LO12_NC"},
    {554, "TLSLE_LDST16_TPREL_LO12"}, {555, "TLSLE_LDST16_TPREL_LO12_NC"},
    {556, "TLSLE_LDST32_TPREL_LO12"}, {557, "TLSLE_LDST32_TPREL_LO12_NC"},
    {558, "TLSLE_LDST64_TPREL_LO12"}, {559, "TLSLE_LDST64_TPREL_LO12_NC"},
    {560, "TLSDESC_LD_PREL19"}, {561, "TLSDESC_ADR_PREL21"}, {562, "TLSDESC_ADR_PAGE21"},
    {563, "TLSDESC_LD64_LO12"}, {564, "TLSDESC_ADD_LO12"}, {565, "TLSDESC_OFF_G1"},
    {566, "TLSDESC_OFF_G0_NC"}, {567, "TLSDESC_LDR"}, {568, "TLSDESC_ADD"},
    {569, "TLSDESC_CALL"}, {570, "TLSLE_LDST128_TPREL_LO12"},
    {571, "TLSLE_LDST128_TPREL_LO12_NC"}, {572, "TLSLD_LDST128_DTPREL_LO12"},
    {573, "TLSLD_LDST128_DTPREL_LO12_NC"}, {1024, "COPY"}, {1025, "GLOB_DAT"},
    {1026, "JUMP_SLOT"}, {1027, "RELATIVE"}, {1028, "TLS_DTPMOD64"}, {1029, "TLS_DTPREL64"},
    {1030, "TLS_TPREL64"}, {1031, "TLSDESC"}, {1032, "IRELATIVE"},
};

template <size_t N>
const char* find(const Name (&table)[N], uint32_t type) {
  for (const auto& n : table) {
    if (n.type == type) return n.name;
  }
  return nullptr;
}

}  // namespace

std::string to_string(Relocation::TYPE type) {
  const uint32_t value = static_cast<uint32_t>(type);
  const uint32_t machine = value >> 16;
  const uint32_t raw = value & 0xffff;
  const char* prefix = nullptr;
  const char* name = nullptr;
  switch (static_cast<ARCH>(machine)) {
    case ARCH::X86_64: prefix = "R_X86_64_"; name = find(kX86_64, raw); break;
    case ARCH::I386: prefix = "R_386_"; name = find(kI386, raw); break;
    case ARCH::ARM: prefix = "R_ARM_"; name = find(kArm, raw); break;
    case ARCH::AARCH64: prefix = "R_AARCH64_"; name = find(kAArch64, raw); break;
    default: break;
  }
  if (prefix && name) return std::string(prefix) + name;
  return "UNKNOWN (" + std::to_string(machine) + ", " + std::to_string(raw) + ")";
}

}  // namespace ZUVO::ELF
