#pragma once
// The scripts' support and shop in a few lines of Lua, for the tests of what the game buys and
// calls in through them: a purse of 1000 with 40 fuel; three items, of which the Pmc shop
// sells only the jet flyover (for 300); and a call-in that takes one from the stock and flies
// the jet over the small island's usual spawn point (from x 180 to x 220 at z 200, 40 m/s).
namespace kq::alpha::testing {

inline constexpr const char* kSupportShopScripts = R"lua(
ZuvSupportManager = { _tRecruitStates = { pilot = false, mechanic = false } }
local cash, stock = 1000, {}
local function support(key)
  local s = {}
  function s:SetOwner(o) self.uOwner = o end
  function s:GetSupportName() return key end
  function s:GetFuelCost() return 0 end
  function s:GetCashCost() return 0 end
  function s:Create(owner)
    local o = {}
    function o:SetSupportName(n) end
    function o:SetFuelCost(n) end
    function o:SetCashCost(n) end
    function o:Commence()
      if (stock[key] or 0) < 1 then return false end
      stock[key] = stock[key] - 1
      Airstrike.Flyby('Jet', 180, 200, 220, 200, 30, 40)
      return true
    end
    return o
  end
  return s
end
local flare = support('flare')
flare.oDesignator = { sDesignationType = 'Flare' }
local function yes() end
ZuvSupportData = {
  SetHeliPilotRecruited = yes, SetJetPilotRecruited = yes, SetMechanicRecruited = yes,
  tSupportData = {
    flyby = { sName = 'Jet Flyby', sType = 'Airstrike', oSupport = support('flyby') },
    crate = { sName = 'Ammo Crate', sType = 'Delivery', oSupport = support('crate') },
    flare = { sName = 'Flare Drop', sType = 'Delivery', oSupport = flare },
  },
}
ZuvRewardData = { GetAllPotentialShopItems = function(f) return { flyby = true }, {} end }
SasEquipmentData = { UnlockItem = yes }
ZuvPmc = {
  GetCashQty = function() return cash end,
  GetFuelQty = function() return 40 end,
  GetSupportQty = function(k) return stock[k] or 0 end,
  GetFreebieQty = function() return 0 end,
  AddSupportQty = function(k, n) stock[k] = (stock[k] or 0) + n end,
  AddCashQty = function(n) cash = cash + n end,
  AddFuelQty = yes,
}
local prices = { flyby = 300 }
ZuvShop = {
  Open = function(vendor)
    Hud.Shop:Create({})
    Hud.Shop:SetCallback({ fCallback = function(id, n)
      local price = prices[id]
      if price == nil or cash < price * n then return false end
      cash = cash - price * n
      stock[id] = (stock[id] or 0) + n
      return true
    end })
    if vendor:GetFaction() == 'Pmc' then
      Hud.Shop:AddItemFull({ sId = 'flyby', sName = 'Jet Flyby', nCashCost = 300, bUnlocked = true })
    end
    Hud.Shop:Commence({})
  end,
  Close = function() Hud.Shop:Close({}) end,
}
)lua";

}  // namespace kq::alpha::testing
