component-text 1
object dmData: TKXDataModule
end
